#include "updater/UpdateSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "updater/ElfVersion.h"
#include "updater/Processes.h"
#include "updater/SelfReplace.h"
#include "updater/UpdaterMessages.h"
#include "util/Checks.h"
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
    ORVANE_CHECK_OWNER(owner_);
    Log(kLogInfo, kMsgGettingServerInfo);
    const std::u16string answer = RequestText(kServerInfoPage, ServerInfoQuery(TickCount()));
    return ParseServerInfo(answer, server_, port_);
}

bool UpdateSession::RequestFileInfo() {
    ORVANE_CHECK_OWNER(owner_);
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
    if (!leftoversReviewed_) {
        leftoversReviewed_ = true;
        ReviewLeftovers();
    }
    return true;
}

FileDescriptor UpdateSession::OpenProgramFolder() const {
    return FileDescriptor(::open(settings_.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void UpdateSession::Refuse(std::size_t index, const std::string& path) {
    if (refusedLogged_[index])
        return;
    refusedLogged_[index] = true;
    Log(kLogError, kMsgRefusedEntry, Utf8StringToWide(path));
}

bool UpdateSession::ForThisRun(const UpdateFileInfo& entry) const {
    return entry.program == settings_.programType && LanguageLetsThrough(entry.type, settings_.language);
}

std::optional<EntryPaths> UpdateSession::UsablePaths(std::size_t index) {
    auto paths = PathsOf(index);
    if (!paths)
        return std::nullopt;
    const FileDescriptor root = OpenProgramFolder();
    const FileDescriptor folder = OpenFolderBeneath(root.get(), paths->relativeFolder, false);
    if (!folder.valid()) {
        if (errno == ENOENT)
            return paths;  // made when the first file of it arrives
        Refuse(index, paths->folder);
        return std::nullopt;
    }
    const EntryKind staged = InspectEntry(folder.get(), paths->stagedName);
    if (staged == EntryKind::kNotRegular || staged == EntryKind::kOtherFile) {
        Refuse(index, paths->staged);
        return std::nullopt;
    }
    if (InspectEntry(folder.get(), paths->installedName) == EntryKind::kNotRegular) {
        Refuse(index, paths->installed);
        return std::nullopt;
    }
    return paths;
}

void UpdateSession::ReviewLeftovers() {
    const FileDescriptor root = OpenProgramFolder();
    // A script still here that did not start this updater: its run was stopped before the swap ended.
    // The staged updater (when complete) is found again by the updater check, which writes a new one.
    if (!std::getenv("ORVANE_UPDATER_FROM_SCRIPT") &&
        InspectEntry(root.get(), kUpdateScriptName) == EntryKind::kOwnFile &&
        ::unlinkat(root.get(), kUpdateScriptName, 0) == 0)
        Log(kLogInfo, kMsgReplacementRestarted);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const UpdateFileInfo& e = files_[i];
        if (!ForThisRun(e))
            continue;
        EntryPaths paths;
        std::string problem;
        if (!ResolveEntryPaths(settings_.dir, e, paths, problem))
            continue;
        const FileDescriptor folder = OpenFolderBeneath(root.get(), paths.relativeFolder, false);
        if (!folder.valid())
            continue;
        const std::string partial = DownloadTemporaryName(paths.stagedName);
        if (InspectEntry(folder.get(), partial) == EntryKind::kOwnFile &&
            ::unlinkat(folder.get(), partial.c_str(), 0) == 0)
            Log(kLogInfo, kMsgPartialRemoved, e.stagedName);
        if (e.type != kUpdaterFileType &&
            InspectEntry(folder.get(), paths.stagedName) == EntryKind::kOwnFile &&
            !NeedsFile(e, paths.staged) && NeedsFile(e, paths.installed))
            Log(kLogInfo, kMsgFinishingLeftUpdate, e.stagedName);
    }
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
    ORVANE_CHECK_OWNER(owner_);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const UpdateFileInfo& e = files_[i];
        if (!ForThisRun(e) || e.type == kUpdaterFileType || failures_[i] >= kMaxTriesPerRun)
            continue;
        const auto paths = UsablePaths(i);
        if (!paths)
            continue;
        if (NeedsFile(e, paths->installed) && NeedsFile(e, paths->staged))
            return i;
    }
    return std::nullopt;
}

bool UpdateSession::DownloadEntry(std::size_t index) {
    ORVANE_CHECK_OWNER(owner_);
    if (index >= files_.size())
        return false;
    const auto paths = UsablePaths(index);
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
    // held in memory, and only a complete file takes the staged name. The folder is made and opened
    // beneath the program folder without following links.
    const FileDescriptor root = OpenProgramFolder();
    const FileDescriptor folder = OpenFolderBeneath(root.get(), paths.relativeFolder, true);
    if (!folder.valid()) {
        Log(kLogError, kMsgFileSaveError, name);
        return false;
    }
    StreamedFile file(folder.get(), paths.stagedName);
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
    ORVANE_CHECK_OWNER(owner_);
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
    if (!PathsOf(index))
        return false;
    // A staged updater that is not the updater's own file (a link, a FIFO) is never run: the updater
    // stays as it is this time and the product files go on.
    const auto paths = UsablePaths(index);
    if (!paths)
        return true;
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
        if (error == "staged")
            Log(kLogError, kMsgRefusedEntry, Utf8StringToWide(script.staged));
        else if (error == "create")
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
    ORVANE_CHECK_OWNER(owner_);
    const std::string stamp = BackupStamp();
    const FileDescriptor root = OpenProgramFolder();
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const UpdateFileInfo& e = files_[i];
        if (e.type == kUpdaterFileType)
            continue;
        const auto paths = PathsOf(i);
        if (!paths)
            continue;
        const FileDescriptor folder = OpenFolderBeneath(root.get(), paths->relativeFolder, false);
        if (!folder.valid()) {
            if (errno != ENOENT)
                Refuse(i, paths->folder);
            continue;
        }
        const EntryKind staged = InspectEntry(folder.get(), paths->stagedName);
        if (staged == EntryKind::kMissing)
            continue;
        if (staged != EntryKind::kOwnFile) {
            Refuse(i, paths->staged);
            continue;
        }
        if (!StagedMatches(e, *paths))
            continue;
        switch (ApplyStagedFileAt(folder.get(), paths->installedName, paths->stagedName, stamp)) {
            case ApplyOutcome::kRefusedStaged:
                Refuse(i, paths->staged);
                break;
            case ApplyOutcome::kRefusedInstalled:
                Refuse(i, paths->installed);
                break;
            case ApplyOutcome::kBackupFailed:
            case ApplyOutcome::kMoveFailed:
                Log(kLogError, kMsgReplaceFailed, e.fileName);
                break;
            case ApplyOutcome::kNoStagedFile:
            case ApplyOutcome::kReplaced:
                break;
        }
    }
}

void UpdateSession::LaunchTarget() {
    ORVANE_CHECK_OWNER(owner_);
    const std::string exe = TargetExecutable(settings_.programType);
    if (exe.empty() || IsProcessRunning(exe, settings_.dir))
        return;
    // Only a regular file in the program folder is run, never what a link there points at.
    const FileDescriptor root = OpenProgramFolder();
    if (InspectEntry(root.get(), exe) == EntryKind::kNotRegular) {
        Log(kLogError, kMsgRefusedEntry, Utf8StringToWide(settings_.dir + "/" + exe));
        return;
    }
    SpawnDetached(settings_.dir + "/" + exe, {}, settings_.dir);
}

void UpdateSession::ApplyAndLaunch(bool apply) {
    ORVANE_CHECK_OWNER(owner_);
    if (apply)
        ApplyStaged();
    LaunchTarget();
    if (quit_)
        quit_();
}

}  // namespace orvane::updater
