// What the updater exchanges with the update service: the three pages, the line-oriented answers, the
// file record of the file list, the need test that decides which files are fetched, and the checks that
// keep every path built from the list inside the program folder.
//
// Pure functions (no Qt, no network); any thread. Every text handed in here that came from the service is
// untrusted: it is parsed, never executed, and never used as a path before ResolveEntryPaths accepted it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/Decimal.h"

namespace orvane::updater {

inline constexpr std::u16string_view kUpdatePath = u"/tavl/update/";
inline constexpr std::u16string_view kServerInfoPage = u"GetUpdateServerInfo.jsp";
inline constexpr std::u16string_view kFileInfoPage = u"GetUpdateFileInfo.jsp";
inline constexpr std::u16string_view kDownloadPage = u"DownloadFile.jsp";
inline constexpr std::u16string_view kReleaseVersion = u"4.0Tavelon";
inline constexpr std::u16string_view kUpdaterFileType = u"updater_orvane_exe";
inline constexpr std::u16string_view kNotApplicable = u"해당없음";
// A download answer shorter than this is the service refusing under load, not a file.
inline constexpr std::size_t kMinDownloadBytes = 101;

// The updater's own executable and its program type.
inline constexpr char kUpdaterExecutable[] = "TavelonUpdaterR";
inline constexpr std::u16string_view kOwnProgramType = u"u_orvane";
// The updater's version when its executable carries no version text.
inline constexpr std::u16string_view kDefaultOwnVersion = u"1.0.0.0";

// One entry of the file list: eight text fields in wire order. From the service: untrusted.
struct UpdateFileInfo {
    std::u16string program;
    std::u16string type;
    std::u16string fileName;
    std::u16string folder;
    std::u16string size;
    std::u16string version;
    std::u16string reserved;
    std::u16string stagedName;

    bool operator==(const UpdateFileInfo&) const = default;
};

// The executable the updater starts for a program type ("" when the type has none).
std::string TargetExecutable(std::u16string_view programType);

// The answer text of a successful request: the body's CP949 bytes as text, trimmed, after "result:true\n".
std::u16string SuccessAnswerText(std::string_view body);
// The answer text of a request that failed over HTTPS and plain HTTP (message 318 in the language).
std::u16string FailureAnswerText(bool english);

// The trimmed value of the first line that, trimmed, starts with `key` (every occurrence of the key
// removed), or nothing when no line starts with it.
std::optional<std::u16string> FindKey(std::u16string_view answer, std::u16string_view key);

// True when the answer has "result:", "server:" and "port:" lines; the server and port values go out.
bool ParseServerInfo(std::u16string_view answer, std::u16string& server, std::u16string& port);

// Appends one entry for every "file:" line with exactly eight comma-separated fields, in answer order;
// other lines are ignored. Returns the number of entries appended.
std::size_t ParseFileInfo(std::u16string_view answer, std::vector<UpdateFileInfo>& list);

// The decimal value of a size field: leading white space and a sign allowed, digits up to the first
// non-digit, empty gives 0. Saturates instead of overflowing (ParseDecimal's kLeading).
inline long long DecimalValue(std::u16string_view text) {
    return *ParseDecimal(text, INT64_MIN, INT64_MAX, DecimalRule::kLeading);
}

// Version texts compare code unit by code unit: true when `server` sorts strictly after `local`.
bool VersionNewer(std::u16string_view server, std::u16string_view local);

// The language filter: "Kor" skips the English and Japanese language files, "Eng" the Japanese ones,
// "Japan" the English ones; any other language skips nothing.
bool LanguageLetsThrough(std::u16string_view type, std::u16string_view language);

// How the need test sees the disk: the size of a file (0 when it cannot be read) and its version text
// ("" for a missing file or one without a version).
struct FileProbe {
    std::function<long long(const std::string& path)> size;
    std::function<std::u16string(const std::string& path)> version;
};
// The probe of the real file system (sizes from stat, versions from the ELF section).
const FileProbe& DiskProbe();

// True when the file at `path` is not the current one that `entry` describes.
bool NeedsFile(const UpdateFileInfo& entry, const std::string& path, const FileProbe& probe = DiskProbe());

// The installed and staged paths of an entry under `dir` (the program folder, no trailing "/").
// `folder` is a plain prefix (a non-empty folder ends in a separator); "\" and "/" both separate folders.
// False, with `problem` set, when a path would leave the program folder: an absolute folder, a ".."
// component, an empty name, "." or "..", or a separator inside fileName or stagedName.
struct EntryPaths {
    std::string folder;  // dir + "/" + folder, as given (may lack its trailing "/")
    std::string installed;
    std::string staged;
    std::string relativeFolder;  // folder below dir with "/" separators ("" for dir itself)
    std::string installedName;   // fileName and stagedName as UTF-8
    std::string stagedName;
};
bool ResolveEntryPaths(const std::string& dir, const UpdateFileInfo& entry, EntryPaths& paths,
                       std::string& problem);

// The query texts of the requests (without the cache buster).
std::u16string FileInfoQuery(int tick);
std::u16string ServerInfoQuery(int tick);
std::u16string DownloadQuery(std::u16string_view type);
// Appends "&dummy=%d" (or "dummy=%d" to an empty text).
std::u16string WithCacheBuster(std::u16string_view params, int tick);
// The system tick in milliseconds, as a signed 32-bit number (it wraps).
int TickCount();

// "https://" + host + "/tavl/update/" + page.
std::u16string PageUrl(std::u16string_view host, std::u16string_view page);

}  // namespace orvane::updater
