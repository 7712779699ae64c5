#include "notetool/NoteSaver.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "protocol/TileJpeg.h"
#include "util/Files.h"

namespace orvane {
namespace {

// Copies of one second's name tried before the save gives up (far more than a hand can tap).
constexpr int kMaxCopies = 1000;

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Moves `from` to `to` unless `to` exists. False with errno EEXIST when it does.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    return false;
}

}  // namespace

std::string NotesFolder(const std::string& desktop) {
    return desktop + "/NoteSave";
}

std::string NoteDayFolder(const std::string& desktop, const LocalDateTime& when) {
    char day[32];
    std::snprintf(day, sizeof day, "/%04d-%02d-%02d", when.year, when.month, when.day);
    return NotesFolder(desktop) + day;
}

std::string NoteFileName(const LocalDateTime& when, int copy) {
    char name[64];
    if (copy <= 1)
        std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d.jpg", when.year, when.month, when.day,
                      when.hour, when.minute, when.second);
    else
        std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d_%d.jpg", when.year, when.month, when.day,
                      when.hour, when.minute, when.second, copy);
    return name;
}

NoteSaveResult SaveNote(const QImage& picture, const std::string& desktop, const LocalDateTime& when) {
    NoteSaveResult result;
    result.folder = NoteDayFolder(desktop, when);
    if (desktop.empty() || picture.isNull())
        return result;
    MakeDirectories(result.folder);
    if (!IsFolder(result.folder))
        return result;

    const QImage bgra = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGB32);
    TileJpegEncoder encoder(100, 444);
    const std::span<const std::uint8_t> jpeg =
        encoder.Encode(bgra.constBits(), bgra.width(), static_cast<int>(bgra.bytesPerLine()), bgra.height());
    if (jpeg.empty())
        return result;

    std::string temporary = result.folder + "/." + NoteFileName(when) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return result;
    const bool written = WriteAll(fd, jpeg.data(), jpeg.size()) && ::fsync(fd) == 0;
    ::fchmod(fd, 0644);
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        return result;
    }
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        const std::string path = result.folder + "/" + NoteFileName(when, copy);
        if (RenameNoReplace(temporary, path)) {
            result.saved = true;
            result.path = path;
            return result;
        }
        if (errno != EEXIST)
            break;
    }
    ::unlink(temporary.c_str());
    return result;
}

}  // namespace orvane
