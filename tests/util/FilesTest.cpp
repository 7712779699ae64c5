#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "util/Files.h"

namespace orvane {
namespace {

std::vector<std::string> Attempts(const std::string& path, bool* result = nullptr) {
    std::vector<std::string> made;
    const bool ok = MakeDirectories(path, [&](const std::string& f) { made.push_back(f); });
    if (result)
        *result = ok;
    return made;
}

TEST(MakeDirectories, WalksDotsAndNeverCreatesTheRoot) {
    struct Case {
        std::string path;
        std::vector<std::string> made;
        bool result;
    };
    const Case cases[] = {
        {"/A/B", {"/A", "/A/B"}, true},
        {"/A/./B", {"/A", "/A/B"}, true},
        {"/A/../B", {"/A", "/B"}, true},
        {"/../B", {}, false},
        {"/A/B/", {"/A", "/A/B", "/A/B/"}, true},
        {"A/../B", {"A"}, false},
        {"", {""}, true},
    };
    for (const auto& c : cases) {
        bool ok = !c.result;
        EXPECT_EQ(Attempts(c.path, &ok), c.made) << c.path;
        EXPECT_EQ(ok, c.result) << c.path;
    }
}

TEST(MakeDirectories, CreatesTheChainOnDisk) {
    const std::string base = testing::TempDir() + "mkdirs_" + std::to_string(::getpid());
    ASSERT_TRUE(MakeDirectories(base + "/one/./two/../three"));
    EXPECT_TRUE(std::filesystem::is_directory(base + "/one/three"));
    EXPECT_TRUE(std::filesystem::is_directory(base + "/one/two"));
    EXPECT_TRUE(MakeDirectories(base + "/one"));  // existing folders are fine
    std::filesystem::remove_all(base);
}

// Only a regular file of at most the cap is read; a FIFO without a writer, a device, a folder or
// a missing file never blocks and never yields bytes.
TEST(ReadRegularFile, ReadsOnlyRegularFilesUpToTheCap) {
    const std::string dir = ::testing::TempDir() + "read_regular_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir + "/folder");
    std::ofstream(dir + "/ten") << "0123456789";
    ::mkfifo((dir + "/fifo").c_str(), 0644);
    std::filesystem::create_symlink("/dev/zero", dir + "/zero");
    const struct {
        const char* name;
        std::size_t cap;
        FileRead result;
        const char* bytes;
    } cases[] = {
        {"ten", 10, FileRead::kOk, "0123456789"},   {"ten", 9, FileRead::kTooLarge, ""},
        {"fifo", 100, FileRead::kNotRegular, ""},   {"zero", 100, FileRead::kNotRegular, ""},
        {"folder", 100, FileRead::kNotRegular, ""}, {"missing", 100, FileRead::kMissing, ""},
    };
    for (const auto& c : cases) {
        std::string bytes = "stale";
        EXPECT_EQ(ReadRegularFile(dir + "/" + c.name, c.cap, bytes), c.result) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
    ::chmod((dir + "/ten").c_str(), 0444);
    EXPECT_TRUE(IsReadOnlyFile(dir + "/ten"));  // even for root
    EXPECT_EQ(FileMode(dir + "/ten"), 0444);
    EXPECT_FALSE(IsReadOnlyFile(dir + "/missing"));
    std::filesystem::remove_all(dir);
}

TEST(GetModuleFolder, IsTheFolderOfThisTestProgram) {
    const std::string folder = GetModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(folder + "/util_tests"));
    EXPECT_EQ(FolderOfPath("/App/x"), "/App");
    EXPECT_EQ(FolderOfPath("x"), "");
}

}  // namespace
}  // namespace orvane
