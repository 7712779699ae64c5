// The updater's own texts: Korean at the message id, English at id + 300 (the language offset), built
// into the program. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvane::updater {

// Message ids (Korean; add the language offset for English).
enum Message : int {
    kMsgDownloadStart = 300,
    kMsgDownloadFail = 301,
    kMsgFileSaveError = 302,
    kMsgFileWriteError = 303,
    kMsgDownloadComplete = 304,
    kMsgTooManyRequests = 305,
    kMsgScriptCreateError = 306,
    kMsgScriptWriteError = 307,
    kMsgServerInfoError = 308,
    kMsgRunNowHint = 309,
    kMsgFileInfoError = 310,
    kMsgCheckingUpdater = 311,
    kMsgUpdaterRequestsBusy = 312,
    kMsgCheckingType = 313,
    kMsgGettingServerInfo = 314,
    kMsgGettingFileInfo = 315,
    kMsgReplacingUpdater = 316,
    kMsgDownloadingUpdater = 317,
    kMsgPageFailed = 318,
    // Lines of this program's own, beyond the service's set.
    kMsgLeftForNextRun = 319,
    kMsgRefusedPath = 320,
    kMsgReplaceFailed = 321,
    kMsgPackageManaged = 322,
    kMsgPartialRemoved = 323,
    kMsgFinishingLeftUpdate = 324,
    kMsgRefusedEntry = 325,
    kMsgReplacementRestarted = 326,
};

inline constexpr int kLogInfo = 0;
inline constexpr int kLogError = 2;

// 0 for "Kor" and any unknown language, 300 for "Eng" (exact, case-sensitive).
int LanguageOffset(std::u16string_view language);

// The text with id `id` (offset already added): messages 300-326 / 600-626, 101 (system-menu item),
// 103, 2607 / 2907 (font faces), 100 (about box title) and 102 (about box text); "" for other ids.
std::u16string UpdaterText(int id);

// `format` with its first "%s" replaced by `argument`.
std::u16string FormatMessage(std::u16string_view format, std::u16string_view argument = {});

}  // namespace orvane::updater
