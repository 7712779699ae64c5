// File versions from the ELF section: the test program carries "9.8.7.6" (its build adds the
// section), and a table of broken copies of its own bytes reads as "no version".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "support/TempFolder.h"
#include "updater/ElfVersion.h"

namespace orvane::updater {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

std::string OwnBytes() {
    return ReadFileBytes("/proc/self/exe");
}

void Put64(std::string& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}
void Put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

TEST(UpdaterElfVersion, ReadsTheSectionOfFilesAndOfItself) {
    EXPECT_EQ(OwnVersionText(), u"9.8.7.6");
    EXPECT_EQ(GetFileVersionText(ORVANE_UPDATER_BIN), u"3.0.1.1006");
    EXPECT_EQ(GetFileVersionText("/nonexistent/file"), u"");
    EXPECT_EQ(GetFileVersionText("/bin/sh"), u"");  // an ELF file without the section
    TempFolder folder;
    WriteFileBytes(folder / "text", "plain text, not an executable");
    EXPECT_EQ(GetFileVersionText(folder / "text"), u"");
    EXPECT_EQ(GetFileVersionText(folder.path()), u"");  // a folder
    // A link is not followed, and a FIFO never blocks the read.
    EXPECT_EQ(GetFileVersionText("/proc/self/exe"), u"");
    ::mkfifo((folder / "fifo").c_str(), 0644);
    EXPECT_EQ(GetFileVersionText(folder / "fifo"), u"");
}

TEST(UpdaterElfVersion, BrokenFilesHaveNoVersion) {
    const std::string good = OwnBytes();
    ASSERT_EQ(ReadVersionTextFromBytes(good), "9.8.7.6");
    const auto section = FindVersionSection(
        [&](std::uint64_t o, std::size_t n, unsigned char* out) {
            if (o > good.size() || n > good.size() - o)
                return false;
            std::memcpy(out, good.data() + o, n);
            return true;
        },
        good.size());
    ASSERT_TRUE(section);
    const std::uint64_t shoff = [&] {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(good[0x28 + i]);
        return v;
    }();

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }},
        {"cut inside the header", [](std::string& b) { b.resize(40); }},
        {"cut before the section table", [&](std::string& b) { b.resize(shoff + 10); }},
        {"bad magic", [](std::string& b) { b[1] = 'X'; }},
        {"big-endian", [](std::string& b) { b[5] = 2; }},
        {"unknown class", [](std::string& b) { b[4] = 7; }},
        {"table offset past the end", [](std::string& b) { Put64(b, 0x28, b.size() + 1); }},
        {"table offset huge", [](std::string& b) { Put64(b, 0x28, ~0ull - 10); }},
        {"entries too small", [](std::string& b) { Put16(b, 0x3A, 8); }},
        {"count past the end", [](std::string& b) { Put16(b, 0x3C, 0xFFFF); }},
        {"no sections", [](std::string& b) { Put16(b, 0x3C, 0); }},
        {"name table index out of range", [](std::string& b) { Put16(b, 0x3E, 0xFFFF); }},
        {"cut inside the version", [&](std::string& b) { b.resize(section->offset + 2); }},
        {"version not ASCII", [&](std::string& b) { b[section->offset] = '\x01'; }},
        {"version empty", [&](std::string& b) { b[section->offset] = '\0'; }},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(ReadVersionTextFromBytes(bytes)) << c.what;
    }
}

}  // namespace
}  // namespace orvane::updater
