#include "updater/UpdateSession.h"

#include <unistd.h>

#include "updater/ElfVersion.h"
#include "updater/Processes.h"
#include "updater/SelfReplace.h"
#include "updater/UpdaterMessages.h"
#include "util/Files.h"
#include "util/Text.h"

namespace orvane::updater {

UpdateSession::UpdateSession(Settings settings, LogSink log, QuitSink quit)
    : settings_(std::move(settings)),
      log_(std::move(log)),
      quit_(std::move(quit)),
      offset_(LanguageOffset(settings_.language)) {}

std::u16string UpdateSession::Text(int id, std::u16string_view argument) const {
    return FormatMessage(UpdaterText(id + offset_), argument);
}

void UpdateSession::Log(int level, int id, std::u16string_view argument) {
    if (log_)
        log_(level, Text(id, argument));
}

std::u16string UpdateSession::RequestText(std::u16string_view page, std::u16string_view params) {
    const std::u16string url = PageUrl(settings_.host, page);
    HttpResponse response;
    // With a pinned key there is no plain-HTTP second try: the pin would mean nothing.
    const int result = settings_.http.pinnedPublicKey.empty()
                           ? HttpRequestWithFallback(url, params, response, settings_.http)
                           : HttpRequest(url, params, response, settings_.http);
    if (result != kHttpOk)
        return FailureAnswerText(offset_ != 0);
    return SuccessAnswerText(response.body);
}

bool UpdateSession::RequestServerInfo() {
    Log(kLogInfo, kMsgGettingServerInfo);
    const std::u16string answer = RequestText(kServerInfoPage, ServerInfoQuery(TickCount()));
    return ParseServerInfo(answer, server_, port_);
}

bool UpdateSession::RequestFileInfo() {
    Log(kLogInfo, kMsgGettingFileInfo);
    const std::u16string answer = RequestText(kFileInfoPage, FileInfoQuery(TickCount()));
    if (answer.rfind(u"result:true\n", 0) != 0)
        return false;
    // The list is this answer's: a retried request replaces it instead of growing it.
    std::vector<UpdateFileInfo> list;
    ParseFileInfo(answer, list);
    files_ = std::move(list);
    failures_.clear();
    refusedLogged_.clear();
    return true;
}

std::optional<EntryPaths> UpdateSession::PathsOf(std::size_t index) {
    EntryPaths paths;
    std::string problem;
    if (ResolveEntryPaths(settings_.dir, files_[index], paths, problem))
        return paths;
    if (!refusedLogged_[index]) {
        refusedLogged_[index] = true;
        const UpdateFileInfo& e = files_[index];
        Log(kLogError, kMsgRefusedPath, e.folder + u" " + e.fileName + u" " + e.stagedName);
    }
    return std::nullopt;
}

std::optional<std::size_t> UpdateSession::FindNextDownload() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const UpdateFileInfo& e = files_[i];
        if (e.program != settings_.programType || e.type == kUpdaterFileType ||
            !LanguageLetsThrough(e.type, settings_.language) || failures_[i] >= kMaxTriesPerRun)
            continue;
        const auto paths = PathsOf(i);
        if (!paths)
            continue;
        if (NeedsFile(e, paths->installed) && NeedsFile(e, paths->staged))
            return i;
    }
    return std::nullopt;
}

bool UpdateSession::DownloadEntry(std::size_t index) {
    if (index >= files_.size())
        return false;
    const auto paths = PathsOf(index);
    if (!paths)
        return false;
    const UpdateFileInfo& e = files_[index];
    if (DownloadFile(DownloadQuery(e.type), *paths, e.stagedName))
        return true;
    if (++failures_[index] >= kMaxTriesPerRun)
        Log(kLogError, kMsgLeftForNextRun, e.stagedName);
    return false;
}

bool UpdateSession::DownloadFile(std::u16string_view params, const EntryPaths& paths,
                                 const std::u16string& name) {
    const std::u16string query = WithCacheBuster(params, TickCount());
    Log(kLogInfo, kMsgDownloadStart, name);
    const std::u16string url = PageUrl(settings_.host, kDownloadPage);
    // The body streams to the staged file's temporary name as it arrives; nothing of a download is
    // held in memory, and only a complete file takes the staged name.
    MakeDirectories(FolderOfPath(paths.staged));
    StreamedFile file(paths.staged);
    bool writeFailed = false;
    HttpOptions options = settings_.http;
    options.maxBodyBytes = kMaxDownloadBytes;
    options.bodySink = [&](const char* data, std::size_t size) {
        writeFailed = !file.Write(data, size);
        return !writeFailed;
    };
    // Every attempt (HTTPS, then plain HTTP unless the service key is pinned) starts a fresh file.
    HttpResponse response;
    const auto attempt = [&](std::u16string_view target) {
        writeFailed = false;
        if (!file.Open())
            return -1;  // no file to write to
        return HttpRequest(target, query, response, options);
    };
    int result = attempt(url);
    if (result != kHttpOk && !writeFailed && options.pinnedPublicKey.empty()) {
        std::u16string plain = url;
        if (plain.rfind(u"https://", 0) == 0)
            plain.replace(0, 8, u"http://");
        result = attempt(plain);
    }
    if (!file.Opened()) {
        Log(kLogError, kMsgFileSaveError, name);
        return false;
    }
    if (writeFailed) {
        Log(kLogError, kMsgFileWriteError);
        return false;
    }
    if (result != kHttpOk) {
        Log(kLogError, kMsgDownloadFail, name);
        return false;
    }
    // A body of 100 bytes or less is the service's refusal text, not the file.
    if (file.Size() < kMinDownloadBytes) {
        Log(kLogInfo, kMsgTooManyRequests, name);
        return false;
    }
    if (!file.Commit()) {
        Log(kLogError, kMsgFileWriteError);
        return false;
    }
    Log(kLogInfo, kMsgDownloadComplete, name);
    return true;
}

bool UpdateSession::CheckUpdaterChange() {
    std::size_t index = files_.size();
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].type == kUpdaterFileType) {
            index = i;
            break;
        }
    }
    if (index == files_.size())
        return false;
    const UpdateFileInfo& e = files_[index];
    if (!ownVersion_)
        ownVersion_ = OwnVersionText();
    if (!VersionNewer(e.version, *ownVersion_))
        return true;
    const auto paths = PathsOf(index);
    if (!paths)
        return false;
    const bool complete = GetFileVersionText(paths->staged) == e.version &&
                          DiskProbe().size(paths->staged) == DecimalValue(e.size);
    if (complete) {
        Log(kLogInfo, kMsgReplacingUpdater);
        WriteUpdateBatch(*paths);
        return false;
    }
    Log(kLogInfo, kMsgDownloadingUpdater);
    return DownloadFile(DownloadQuery(kUpdaterFileType), *paths, e.stagedName);
}

bool UpdateSession::WriteUpdateBatch(const EntryPaths& paths) {
    ScriptPaths script;
    script.staged = paths.staged;
    script.exe = settings_.dir + "/" + kUpdaterExecutable;
    script.dir = settings_.dir;
    script.script = settings_.dir + "/" + kUpdateScriptName;
    std::string error;
    if (!WriteUpdateScript(script, ::getpid(), error)) {
        if (error == "create")
            Log(kLogError, kMsgScriptCreateError, Utf8StringToWide(script.script));
        else
            Log(kLogError, kMsgScriptWriteError);
        return false;
    }
    scriptWritten_ = true;
    if (!runNowPressed_)
        SpawnDetached("/bin/sh", {script.script}, settings_.dir);
    if (quit_)
        quit_();
    return true;
}

bool UpdateSession::StagedMatches(const UpdateFileInfo& entry, const EntryPaths& paths) const {
    return entry.program == settings_.programType && LanguageLetsThrough(entry.type, settings_.language) &&
           !NeedsFile(entry, paths.staged);
}

void UpdateSession::ApplyStaged() {
    const std::string stamp = BackupStamp();
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const UpdateFileInfo& e = files_[i];
        if (e.type == kUpdaterFileType)
            continue;
        const auto paths = PathsOf(i);
        if (!paths || !FileExists(paths->staged) || !StagedMatches(e, *paths))
            continue;
        const ApplyOutcome outcome = ApplyStagedFile(paths->installed, paths->staged, stamp);
        if (outcome == ApplyOutcome::kBackupFailed || outcome == ApplyOutcome::kMoveFailed)
            Log(kLogError, kMsgReplaceFailed, e.fileName);
    }
}

void UpdateSession::LaunchTarget() {
    const std::string exe = TargetExecutable(settings_.programType);
    if (exe.empty() || IsProcessRunning(exe, settings_.dir))
        return;
    SpawnDetached(settings_.dir + "/" + exe, {}, settings_.dir);
}

void UpdateSession::ApplyAndLaunch(bool apply) {
    if (apply)
        ApplyStaged();
    LaunchTarget();
    if (quit_)
        quit_();
}

}  // namespace orvane::updater
