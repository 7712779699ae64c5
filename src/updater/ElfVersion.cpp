#include "updater/ElfVersion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "util/Text.h"

namespace orvane::updater {
namespace {

constexpr std::uint32_t kNoBits = 8;  // SHT_NOBITS: the section has no bytes in the file

std::uint64_t Le(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The layout of one ELF class.
struct Layout {
    int word;  // 4 or 8
    std::size_t headerSize, shoffAt, shentsizeAt, shnumAt, shstrndxAt;
    std::size_t entrySize, offsetAt, sizeAt;
};
constexpr Layout kElf32{4, 52, 0x20, 0x2E, 0x30, 0x32, 40, 16, 20};
constexpr Layout kElf64{8, 64, 0x28, 0x3A, 0x3C, 0x3E, 64, 24, 32};

struct Section {
    std::uint32_t name = 0, type = 0;
    std::uint64_t offset = 0, size = 0;
};

// The bytes of a section lie inside the file.
bool Inside(const Section& s, std::uint64_t fileSize) {
    return s.offset <= fileSize && s.size <= fileSize - s.offset;
}

}  // namespace

std::optional<VersionSection> FindVersionSection(const ReadAt& read, std::uint64_t fileSize) {
    unsigned char header[64] = {};
    if (fileSize < 52 || !read(0, 16, header) ||
        std::memcmp(header,
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        header[5] != 1)
        return std::nullopt;
    const Layout* layout = header[4] == 1 ? &kElf32 : header[4] == 2 ? &kElf64 : nullptr;
    if (!layout || fileSize < layout->headerSize || !read(0, layout->headerSize, header))
        return std::nullopt;
    const std::uint64_t shoff = Le(header + layout->shoffAt, layout->word);
    const std::uint64_t entsize = Le(header + layout->shentsizeAt, 2);
    const std::uint64_t count = Le(header + layout->shnumAt, 2);
    const std::uint64_t strndx = Le(header + layout->shstrndxAt, 2);
    // Count before the loop: the whole table must lie inside the file.
    if (count == 0 || entsize < layout->entrySize || shoff > fileSize ||
        count > (fileSize - shoff) / entsize || strndx >= count)
        return std::nullopt;

    auto sectionAt = [&](std::uint64_t index, Section& s) {
        unsigned char e[64] = {};
        if (!read(shoff + index * entsize, layout->entrySize, e))
            return false;
        s.name = static_cast<std::uint32_t>(Le(e, 4));
        s.type = static_cast<std::uint32_t>(Le(e + 4, 4));
        s.offset = Le(e + layout->offsetAt, layout->word);
        s.size = Le(e + layout->sizeAt, layout->word);
        return true;
    };
    Section names;
    if (!sectionAt(strndx, names) || names.type == kNoBits || !Inside(names, fileSize))
        return std::nullopt;

    constexpr std::size_t kWanted = sizeof kVersionSectionName;  // with its terminating NUL
    for (std::uint64_t i = 0; i < count; ++i) {
        Section s;
        if (!sectionAt(i, s))
            return std::nullopt;
        if (s.name > names.size || kWanted > names.size - s.name)
            continue;
        unsigned char name[kWanted];
        if (!read(names.offset + s.name, kWanted, name) ||
            std::memcmp(name, kVersionSectionName, kWanted) != 0)
            continue;
        if (s.type == kNoBits || !Inside(s, fileSize))
            return std::nullopt;
        return VersionSection{s.offset, s.size};
    }
    return std::nullopt;
}

std::optional<std::string> ReadVersionText(const ReadAt& read, std::uint64_t fileSize) {
    const auto section = FindVersionSection(read, fileSize);
    if (!section || section->size == 0 || section->size > kMaxVersionBytes)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(section->size), '\0');
    if (!read(section->offset, text.size(), reinterpret_cast<unsigned char*>(text.data())))
        return std::nullopt;
    if (text.back() == '\0')
        text.pop_back();
    if (text.empty())
        return std::nullopt;
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;
    return text;
}

std::optional<std::string> ReadVersionTextFromBytes(std::string_view bytes) {
    const ReadAt read = [bytes](std::uint64_t offset, std::size_t length, unsigned char* out) {
        if (offset > bytes.size() || length > bytes.size() - offset)
            return false;
        std::memcpy(out, bytes.data() + offset, length);
        return true;
    };
    return ReadVersionText(read, bytes.size());
}

namespace {

// Opens without blocking (a FIFO never waits for a writer) and reads only regular files; `follow`
// lets a link at the last component through (the running executable is one in /proc).
std::optional<std::string> ReadVersionOfFile(const std::string& path, bool follow) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const ReadAt read = [fd](std::uint64_t offset, std::size_t length, unsigned char* out) {
            std::size_t done = 0;
            while (done < length) {
                const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
                if (n <= 0)
                    return false;
                done += static_cast<std::size_t>(n);
            }
            return true;
        };
        text = ReadVersionText(read, static_cast<std::uint64_t>(st.st_size));
    }
    ::close(fd);
    return text;
}

}  // namespace

std::u16string GetFileVersionText(const std::string& path) {
    const auto text = ReadVersionOfFile(path, false);
    return text ? Utf8StringToWide(*text) : std::u16string();
}

std::u16string OwnVersionText() {
    const auto text = ReadVersionOfFile("/proc/self/exe", true);
    return text ? Utf8StringToWide(*text) : std::u16string(u"1.0.0.0");
}

}  // namespace orvane::updater
