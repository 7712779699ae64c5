// File versions: the ASCII text of an executable's ELF section ".tavelon.version" (the build writes it
// into both programs). The bytes come from files in the program folder, which the update service fills:
// untrusted. Every offset and size is checked against the file before it is read, and at most
// kMaxVersionBytes of the section are taken. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::updater {

inline constexpr char kVersionSectionName[] = ".tavelon.version";
inline constexpr std::size_t kMaxVersionBytes = 256;

// Reads `length` bytes at `offset` into `out`; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t length, unsigned char* out)>;

// Where the section's bytes sit in the file.
struct VersionSection {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Finds the section in an ELF file of `fileSize` bytes (32- or 64-bit, little-endian). Nothing when the
// file is not such an ELF file, its section table is broken, or it has no such section.
std::optional<VersionSection> FindVersionSection(const ReadAt& read, std::uint64_t fileSize);

// The version text: the section's bytes, one trailing NUL ignored; nothing when there is no section, it
// is empty, longer than kMaxVersionBytes, or holds anything but printable ASCII.
std::optional<std::string> ReadVersionText(const ReadAt& read, std::uint64_t fileSize);
std::optional<std::string> ReadVersionTextFromBytes(std::string_view bytes);

// The version text of the regular file at `path`; "" for no file, a link, a FIFO or device, no section
// or an unreadable one.
std::u16string GetFileVersionText(const std::string& path);
// The running updater's own version: its executable's text, or "1.0.0.0" without one.
std::u16string OwnVersionText();

}  // namespace orvane::updater
