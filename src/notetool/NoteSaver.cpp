#include "notetool/NoteSaver.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "protocol/TileJpeg.h"
#include "util/Files.h"
#include "util/SafeFile.h"

namespace orvane {
namespace {

// Copies of one second's name tried before the save gives up (far more than a hand can tap).
constexpr int kMaxCopies = 1000;

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

int RemoveNoteLeftovers(const std::string& desktop) {
    if (desktop.empty())
        return 0;
    const std::string notes = NotesFolder(desktop);
    int removed = 0;
    DIR* dir = ::opendir(notes.c_str());
    if (!dir)
        return 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // Day folders only; a link to elsewhere is not ours to clean.
        if (::lstat((notes + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            removed += RemoveStaleTemporaries(notes + "/" + name);
    }
    ::closedir(dir);
    return removed;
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

    // A temporary that a killed save left here is recognised by its name and removed; nothing else is.
    RemoveStaleTemporaries(result.folder);
    const std::string temporary = OwnTemporaryPath(result.folder, NoteFileName(when));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return result;
    FileStep();
    const bool written =
        WriteWhole(fd, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size())) &&
        ::fsync(fd) == 0;
    ::fchmod(fd, 0644);
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        return result;
    }
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        const std::string path = result.folder + "/" + NoteFileName(when, copy);
        if (RenameNoReplace(temporary, path)) {
            FileStep();
            SyncFolderOf(path);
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
