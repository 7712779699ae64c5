#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "settings/Registry.h"
#include "support/TempFolder.h"
#include "util/Files.h"

namespace orvane {
namespace {

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetRegistryRootFolder(dir_.path() + "/TavelonLogin");
        SetRegistryProgramName("TavelonOrvane");
    }
    void TearDown() override { SetRegistryRootFolder({}); }
    testing_support::TempFolder dir_;
};

TEST_F(RegistryTest, ValuesRoundTripInTheProgramsFile) {
    EXPECT_EQ(ProfileReadString(u"config", u"language", u"Kor"), u"Kor");
    ASSERT_TRUE(ProfileWriteString(u"config", u"teacherid", u"선생님01"));
    ASSERT_TRUE(ProfileWriteInt(u"config", u"notetool_color", 58880));
    EXPECT_EQ(ProfileReadString(u"config", u"teacherid", u""), u"선생님01");
    EXPECT_EQ(ProfileReadInt(u"config", u"notetool_color", 0), 58880);
    EXPECT_EQ(ProfileReadInt(u"config", u"teacherid", 7), 7);  // not a number
    EXPECT_TRUE(
        testing_support::ReadFileBytes(dir_.path() + "/TavelonLogin/TavelonOrvane.conf").find("[config]") !=
        std::string::npos);
}

// A file with lines the INI reader cannot parse keeps every byte: the first write copies it to a
// dated backup before the rewrite; a clean file gets no backup.
TEST_F(RegistryTest, UnparsableFileIsKeptAsADatedBackupBeforeTheFirstWrite) {
    const std::string folder = dir_.path() + "/TavelonLogin";
    const std::string path = folder + "/TavelonOrvane.conf";
    MakeDirectories(folder);
    const std::string garbage =
        "[config]\nlanguage=Eng\nthis line has no equals sign\n\x01\xFF\xFE junk\n[broken\n";
    testing_support::WriteFileBytes(path, garbage);
    ASSERT_TRUE(ProfileWriteString(u"config", u"teacherid", u"teacher01"));
    EXPECT_EQ(ProfileReadString(u"config", u"teacherid", u""), u"teacher01");
    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("TavelonOrvane_", 0) == 0)
            backups.push_back(entry.path().string());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(testing_support::ReadFileBytes(backups[0]), garbage);
    ASSERT_TRUE(ProfileWriteString(u"config", u"teacherid", u"teacher02"));  // clean now: no second copy
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
}

// A FIFO or a folder under the file's name is never opened by the INI reader (it would wait for a
// writer): reads give their defaults, writes fail, and the odd file stays.
TEST_F(RegistryTest, FileThatIsNotAFileIsLeftAlone) {
    const std::string folder = dir_.path() + "/TavelonLogin";
    const std::string path = folder + "/TavelonOrvane.conf";
    MakeDirectories(folder);
    for (const bool fifo : {true, false}) {
        std::filesystem::remove_all(path);
        if (fifo)
            ::mkfifo(path.c_str(), 0644);
        else
            std::filesystem::create_directory(path);
        EXPECT_EQ(ProfileReadString(u"config", u"language", u"Kor"), u"Kor");
        EXPECT_EQ(ProfileReadInt(u"config", u"notetool_color", 230), 230);
        EXPECT_FALSE(ProfileWriteString(u"config", u"teacherid", u"teacher01"));
        EXPECT_EQ(std::filesystem::is_fifo(path), fifo);
        EXPECT_EQ(std::filesystem::is_directory(path), !fifo);
    }
}

TEST_F(RegistryTest, NoteToolValuesAcceptOnlyTheirSets) {
    struct Case {
        int stored, color;
    };
    for (const Case c : {Case{255, 230}, Case{15132390, 15132390}, Case{0, 230}, Case{-1, 230}}) {
        ProfileWriteInt(u"config", u"notetool_color", c.stored);
        EXPECT_EQ(ReadNoteToolColor(), c.color) << c.stored;
    }
    for (const Case c : {Case{7, 2}, Case{1, 1}, Case{4, 4}, Case{0, 2}}) {
        ProfileWriteInt(u"config", u"notetool_pensizetype", c.stored);
        EXPECT_EQ(ReadNoteToolPenSizeType(), c.color) << c.stored;
    }
}

TEST_F(RegistryTest, CompatFlagIsAddedOnce) {
    const std::u16string exe = u"/opt/tavelon/TavelonOrvane";
    SetCompatLayerFlag(exe, u"HIGHDPIAWARE");
    CRegistry key(kCompatLayersKey, true);
    ASSERT_TRUE(key.Open());
    std::u16string value;
    key.ReadString(exe, value, u"");
    EXPECT_EQ(value, u"HIGHDPIAWARE");

    CRegistry writer(kCompatLayersKey);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.WriteString(u"/other", u"~ RUNASADMIN"));
    EXPECT_FALSE(key.WriteString(u"/other", u"x"));  // read-only
    SetCompatLayerFlag(u"/other", u"HIGHDPIAWARE");
    SetCompatLayerFlag(u"/other", u"HIGHDPIAWARE");
    key.Open();
    key.ReadString(u"/other", value, u"");
    EXPECT_EQ(value, u"~ RUNASADMIN HIGHDPIAWARE");
    EXPECT_TRUE(key.ReadString(u"/missing", value, u"dflt"));
    EXPECT_EQ(value, u"dflt");
}

}  // namespace
}  // namespace orvane
