// The update service's answers, the need test, the language filter and the path checks.
#include <gtest/gtest.h>

#include "settings/ProductProfile.h"
#include "updater/UpdateProtocol.h"
#include "util/Text.h"

namespace orvane::updater {
namespace {

const UpdateFileInfo kEntry{u"u_orvane",   u"t_main", u"TavelonOrvane",    u"", u"12345",
                            u"3.0.1.1007", u"x",      u"TavelonOrvane_new"};

TEST(UpdateAnswer, ServerInfoNeedsServerAndPortLines) {
    struct Case {
        std::string body;
        bool ok;
    } cases[] = {
        {"server:10.0.0.1\nport:8080", true},
        {"server:10.0.0.1\r\nport:8080\r\n", true},
        {"  port: 8080 \n server: a ", true},
        {"port:8080", false},
        {"server:a", false},
        {"", false},
        {"xserver:a\nport:1", false},  // the key must begin the line
    };
    for (const Case& c : cases) {
        std::u16string server, port;
        EXPECT_EQ(ParseServerInfo(SuccessAnswerText(c.body), server, port), c.ok) << c.body;
    }
    std::u16string server, port;
    ASSERT_TRUE(ParseServerInfo(SuccessAnswerText("server: 10.0.0.1 \r\nport:\t8080"), server, port));
    EXPECT_EQ(server, u"10.0.0.1");
    EXPECT_EQ(port, u"8080");
    // A failed request never passes: its text has neither line.
    EXPECT_FALSE(ParseServerInfo(FailureAnswerText(false), server, port));
    EXPECT_FALSE(ParseServerInfo(FailureAnswerText(true), server, port));
}

TEST(UpdateAnswer, FileLinesNeedExactlyEightFields) {
    const std::string body =
        "file:u_orvane,t_main,TavelonOrvane,,12345,3.0.1.1007,x,TavelonOrvane_new\r\n"
        "file:\"u_orvane\",\"t_main\",\"TavelonOrvane\",\"\",\"12345\",\"3.0.1.1007\",\"x\",\"TavelonOrvane_"
        "new\"\n"
        "file:a,b,c,d,e,f,g\n"      // seven fields
        "file:a,b,c,d,e,f,g,h,i\n"  // nine fields
        "  file:a,,c,,,,,h  \n"     // eight with empty ones: kept
        "result:true\n"
        "other:a,b,c,d,e,f,g,h\n"
        "file:";
    std::vector<UpdateFileInfo> list;
    EXPECT_EQ(ParseFileInfo(SuccessAnswerText(body), list), 3u);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], kEntry);
    EXPECT_EQ(list[1], kEntry);  // quotes are removed
    EXPECT_EQ(list[2], (UpdateFileInfo{u"a", u"", u"c", u"", u"", u"", u"", u"h"}));
    // A second answer appends; a failed request adds nothing.
    EXPECT_EQ(ParseFileInfo(FailureAnswerText(false), list), 0u);
    EXPECT_EQ(ParseFileInfo(SuccessAnswerText("file:a,b,c,d,e,f,g,h"), list), 1u);
    EXPECT_EQ(list.size(), 4u);
}

TEST(UpdateAnswer, BodyIsCp949AndTrimmed) {
    const std::string body = "\r\n  file:u_orvane,t,a,,5," + WideToAnsi(u"해당없음") + ",0,a_new \r\n\n";
    EXPECT_EQ(SuccessAnswerText(body), u"result:true\nfile:u_orvane,t,a,,5,해당없음,0,a_new");
}

// A probe with fixed sizes and versions by path.
FileProbe Probe(long long size, std::u16string version) {
    return FileProbe{[size](const std::string&) { return size; },
                     [version](const std::string&) { return version; }};
}

TEST(UpdateNeed, SizeOrVersionText) {
    UpdateFileInfo bySize = kEntry;
    bySize.version = std::u16string(kNotApplicable);
    struct Case {
        const char* what;
        std::u16string size, version;  // entry
        long long localSize;
        std::u16string localVersion;
        bool needs;
    } cases[] = {
        {"same size", u"100", std::u16string(kNotApplicable), 100, u"", false},
        {"other size", u"100", std::u16string(kNotApplicable), 99, u"", true},
        {"missing file, size 0", u"0", std::u16string(kNotApplicable), 0, u"", false},
        {"missing file, size 5", u"5", std::u16string(kNotApplicable), 0, u"", true},
        {"size with blanks and sign", u"  +100abc", std::u16string(kNotApplicable), 100, u"", false},
        {"empty size is 0", u"", std::u16string(kNotApplicable), 0, u"", false},
        {"newer version", u"1", u"3.0.1.1008", 1, u"3.0.1.1007", true},
        {"same version", u"1", u"3.0.1.1007", 1, u"3.0.1.1007", false},
        {"older version", u"1", u"3.0.1.1006", 1, u"3.0.1.1007", false},
        {"10 against 9 is text, not number", u"1", u"3.0.1.10", 1, u"3.0.1.9", false},
        {"commas become dots", u"1", u"3.0.1.1007", 1, u"3,0,1,1007", false},
        {"spaces stay and compare", u"1", u"3.0.1.1007", 1, u"3, 0, 1, 1007", true},
        {"missing file needs any version", u"1", u"0", 0, u"", true},
    };
    for (const Case& c : cases) {
        UpdateFileInfo e = kEntry;
        e.size = c.size;
        e.version = c.version;
        EXPECT_EQ(NeedsFile(e, "/x", Probe(c.localSize, c.localVersion)), c.needs) << c.what;
    }
}

TEST(UpdateNeed, LanguageFilter) {
    struct Case {
        const char16_t* language;
        const char16_t* type;
        bool through;
    } cases[] = {
        {u"Kor", u"t_lang_dll_eng", false},  {u"Kor", u"r_lang_dll_jpn", false},
        {u"Kor", u"t_main", true},           {u"Eng", u"t_lang_dll_eng", true},
        {u"Eng", u"t_lang_dll_jpn", false},  {u"Japan", u"s_lang_dll_eng", false},
        {u"Japan", u"s_lang_dll_jpn", true}, {u"Xx", u"t_lang_dll_eng", true},
        {u"Xx", u"t_lang_dll_jpn", true},    {u"eng", u"t_lang_dll_jpn", true},  // exact and case-sensitive
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageLetsThrough(c.type, c.language), c.through)
            << WideToUtf8String(c.language) << " " << WideToUtf8String(c.type);
}

TEST(UpdateNeed, VersionsCompareAsText) {
    EXPECT_TRUE(VersionNewer(u"3.0.1.1007", u"3.0.1.1006"));
    EXPECT_FALSE(VersionNewer(u"3.0.1.1006", u"3.0.1.1006"));
    EXPECT_TRUE(VersionNewer(u"3.0.1.1006", u"1.0.0.0"));
    EXPECT_TRUE(VersionNewer(u"1", u""));
    EXPECT_EQ(DecimalValue(u"99999999999999999999999"), LLONG_MAX);
    EXPECT_EQ(DecimalValue(u"-12x"), -12);
}

TEST(UpdatePaths, StayInsideTheProgramFolder) {
    struct Case {
        const char16_t* folder;
        const char16_t* fileName;
        const char16_t* stagedName;
        const char* installed;  // nullptr: refused
    } cases[] = {
        {u"", u"a", u"a_new", "/p/a"},
        {u"language\\", u"Tavelon OrvaneEng.rcc", u"x_new", "/p/language/Tavelon OrvaneEng.rcc"},
        {u"a/b/", u"c", u"c_new", "/p/a/b/c"},
        {u"sub", u"file", u"file_new", "/p/subfile"},  // the folder is a plain prefix
        {u"..", u"x", u"y", "/p/..x"},                 // "..x" is a name, not a climb
        {u"한글 폴더\\", u"파일", u"파일_new", "/p/한글 폴더/파일"},
        {u"/etc/", u"passwd", u"p_new", nullptr},
        {u"\\etc\\", u"passwd", u"p_new", nullptr},
        {u"..\\", u"x", u"x_new", nullptr},
        {u"a/../../", u"x", u"x_new", nullptr},
        {u"a\\..\\", u"x", u"x_new", nullptr},
        {u"", u"..", u"x_new", nullptr},
        {u"", u"x", u"..", nullptr},
        {u"", u"", u"x_new", nullptr},
        {u"", u"a/b", u"x_new", nullptr},
        {u"", u"x", u"..\\evil", nullptr},
        {u"", u".", u"x_new", nullptr},
    };
    for (const Case& c : cases) {
        UpdateFileInfo e = kEntry;
        e.folder = c.folder;
        e.fileName = c.fileName;
        e.stagedName = c.stagedName;
        EntryPaths paths;
        std::string problem;
        const bool ok = ResolveEntryPaths("/p", e, paths, problem);
        const std::string what = WideToUtf8String(e.folder + u"|" + e.fileName + u"|" + e.stagedName);
        ASSERT_EQ(ok, c.installed != nullptr) << what << " " << problem;
        if (ok)
            EXPECT_EQ(paths.installed, c.installed) << what;
        else
            EXPECT_FALSE(problem.empty());
    }
}

TEST(UpdateRequest, HostAndPinFromTheProductProfile) {
    const ProductProfile plain = ParseProductProfile("[product]\nservice_host=10.0.0.1:8080\n");
    EXPECT_EQ(UpdateHostOf(plain), "10.0.0.1:8080");
    EXPECT_EQ(plain.updatePin, "");
    const ProductProfile own =
        ParseProductProfile("[product]\nservice_host=a\nupdate_host=updates:443\nupdate_pin=sha256//abc=\n");
    EXPECT_EQ(UpdateHostOf(own), "updates:443");
    EXPECT_EQ(own.updatePin, "sha256//abc=");
    EXPECT_EQ(ParseProductProfile(FormatProductProfile(own)).updateHost, "updates:443");
}

TEST(UpdateRequest, QueriesAndUrls) {
    EXPECT_EQ(PageUrl(u"127.0.0.1:48080", kFileInfoPage),
              u"https://127.0.0.1:48080/tavl/update/GetUpdateFileInfo.jsp");
    EXPECT_EQ(ServerInfoQuery(-5), u"dummy=-5");
    EXPECT_EQ(FileInfoQuery(7), u"releaseversion=4.0Tavelon&dummy=7");
    EXPECT_EQ(WithCacheBuster(DownloadQuery(u"t_main"), 9), u"type=t_main&releaseversion=4.0Tavelon&dummy=9");
    EXPECT_EQ(TargetExecutable(u"u_orvane"), "TavelonOrvane");
    EXPECT_EQ(TargetExecutable(u"u_teacher"), "TavelonTeacher");
    EXPECT_EQ(TargetExecutable(u"U_ORVANE"), "");
}

}  // namespace
}  // namespace orvane::updater
