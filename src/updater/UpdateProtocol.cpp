#include "updater/UpdateProtocol.h"

#include <sys/stat.h>

#include <climits>
#include <ctime>

#include "updater/ElfVersion.h"
#include "util/Text.h"
#include "util/TextCompare.h"

namespace orvane::updater {
namespace {

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::u16string RemoveAll(std::u16string_view text, std::u16string_view what) {
    std::u16string out;
    size_t at = 0;
    for (size_t hit = text.find(what); hit != std::u16string_view::npos; hit = text.find(what, at)) {
        out.append(text.substr(at, hit - at));
        at = hit + what.size();
    }
    out.append(text.substr(at));
    return out;
}

// A file or staged name: one path component, never "." or "..".
bool PlainName(std::u16string_view name) {
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(u"/\\") == std::u16string::npos && name.find(u'\0') == std::u16string::npos;
}

}  // namespace

std::string TargetExecutable(std::u16string_view programType) {
    if (programType == u"u_teacher")
        return "TavelonTeacher";
    if (programType == u"u_student")
        return "TavelonStudent";
    if (programType == u"u_orvane")
        return "TavelonOrvane";
    return {};
}

std::u16string SuccessAnswerText(std::string_view body) {
    return u"result:true\n" + TrimWhiteSpace(AnsiToWide(body));
}

std::u16string FailureAnswerText(bool english) {
    return english ? u"result:false\ncode:404\nmessage:URL page access failed"
                   : u"result:false\ncode:404\nmessage:URL 페이지 접근 실패";
}

std::optional<std::u16string> FindKey(std::u16string_view answer, std::u16string_view key) {
    std::vector<std::u16string> lines;
    SplitText(answer, u"\n", lines);
    for (const std::u16string& line : lines) {
        const std::u16string trimmed = TrimWhiteSpace(line);
        if (StartsWith(trimmed, key))
            return TrimWhiteSpace(RemoveAll(trimmed, key));
    }
    return std::nullopt;
}

bool ParseServerInfo(std::u16string_view answer, std::u16string& server, std::u16string& port) {
    if (!FindKey(answer, u"result:"))
        return false;
    const auto s = FindKey(answer, u"server:");
    if (!s)
        return false;
    const auto p = FindKey(answer, u"port:");
    if (!p)
        return false;
    server = *s;
    port = *p;
    return true;
}

std::size_t ParseFileInfo(std::u16string_view answer, std::vector<UpdateFileInfo>& list) {
    std::vector<std::u16string> lines;
    SplitText(answer, u"\n", lines);
    std::size_t added = 0;
    for (const std::u16string& line : lines) {
        const std::u16string trimmed = TrimWhiteSpace(line);
        if (!StartsWith(trimmed, u"file:"))
            continue;
        std::vector<std::u16string> f;
        if (SplitText(TrimWhiteSpace(RemoveAll(trimmed, u"file:")), u",", f) != 9 || f.size() != 8)
            continue;
        list.push_back(UpdateFileInfo{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
        ++added;
    }
    return added;
}

bool VersionNewer(std::u16string_view server, std::u16string_view local) {
    return server.compare(local) > 0;
}

bool LanguageLetsThrough(std::u16string_view type, std::u16string_view language) {
    static constexpr std::u16string_view kEng[] = {u"t_lang_dll_eng", u"s_lang_dll_eng", u"r_lang_dll_eng"};
    static constexpr std::u16string_view kJpn[] = {u"t_lang_dll_jpn", u"s_lang_dll_jpn", u"r_lang_dll_jpn"};
    auto in = [&](const std::u16string_view(&set)[3]) {
        for (std::u16string_view t : set)
            if (type == t)
                return true;
        return false;
    };
    if (language == u"Kor")
        return !in(kEng) && !in(kJpn);
    if (language == u"Eng")
        return !in(kJpn);
    if (language == u"Japan")
        return !in(kEng);
    return true;
}

const FileProbe& DiskProbe() {
    static const FileProbe probe{
        [](const std::string& path) -> long long {
            struct stat st {};
            // A link counts as no file: what it points at is not the updater's to judge.
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return 0;
            return static_cast<long long>(st.st_size);
        },
        [](const std::string& path) { return GetFileVersionText(path); },
    };
    return probe;
}

bool NeedsFile(const UpdateFileInfo& entry, const std::string& path, const FileProbe& probe) {
    if (entry.version == kNotApplicable)
        return DecimalValue(entry.size) != probe.size(path);
    std::u16string local = probe.version(path);
    for (char16_t& c : local)
        if (c == u',')
            c = u'.';
    return VersionNewer(entry.version, local);
}

bool ResolveEntryPaths(const std::string& dir, const UpdateFileInfo& entry, EntryPaths& paths,
                       std::string& problem) {
    if (!PlainName(entry.fileName) || !PlainName(entry.stagedName)) {
        problem = "file name or staged name is not a plain name";
        return false;
    }
    std::u16string folder = entry.folder;
    for (char16_t& c : folder)
        if (c == u'\\')
            c = u'/';
    if (folder.find(u'\0') != std::u16string::npos) {
        problem = "folder holds a zero character";
        return false;
    }
    if (!folder.empty() && folder.front() == u'/') {
        problem = "folder is absolute";
        return false;
    }
    // The folder is a plain prefix of both names, so the components are checked on the joined path.
    for (const std::u16string* name : {&entry.fileName, &entry.stagedName}) {
        const std::u16string joined = folder + *name;
        size_t start = 0;
        while (start <= joined.size()) {
            const size_t end = std::min(joined.find(u'/', start), joined.size());
            if (joined.compare(start, end - start, u"..") == 0) {
                problem = "path climbs out of the program folder";
                return false;
            }
            start = end + 1;
        }
    }
    const std::string prefix = dir + "/" + WideToUtf8String(folder);
    paths.folder = prefix;
    paths.installedName = WideToUtf8String(entry.fileName);
    paths.stagedName = WideToUtf8String(entry.stagedName);
    paths.installed = prefix + paths.installedName;
    paths.staged = prefix + paths.stagedName;
    paths.relativeFolder = WideToUtf8String(folder);
    return true;
}

std::u16string ServerInfoQuery(int tick) {
    return WithCacheBuster(u"", tick);
}

std::u16string FileInfoQuery(int tick) {
    return WithCacheBuster(u"releaseversion=" + std::u16string(kReleaseVersion), tick);
}

std::u16string DownloadQuery(std::u16string_view type) {
    return u"type=" + std::u16string(type) + u"&releaseversion=" + std::u16string(kReleaseVersion);
}

std::u16string WithCacheBuster(std::u16string_view params, int tick) {
    const std::u16string dummy = u"dummy=" + Utf8StringToWide(std::to_string(tick));
    return params.empty() ? dummy : std::u16string(params) + u"&" + dummy;
}

int TickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const unsigned long long ms = static_cast<unsigned long long>(ts.tv_sec) * 1000ull +
                                  static_cast<unsigned long long>(ts.tv_nsec / 1000000);
    return static_cast<int>(static_cast<unsigned int>(ms & 0xFFFFFFFFull));
}

std::u16string PageUrl(std::u16string_view host, std::u16string_view page) {
    return u"https://" + std::u16string(host) + std::u16string(kUpdatePath) + std::u16string(page);
}

}  // namespace orvane::updater
