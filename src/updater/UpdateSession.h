// One run of the updater against the update service: the requests, the file list, the downloads to
// staged names, the updater check with its helper script, applying staged files and starting the target
// program. The window (UpdaterDlg) drives it from its timers and shows its log lines.
//
// Thread: the updater window's thread only. Requests block that thread but keep the window responsive
// through the HTTP client's pump; the pump may run OnRunNow, which only sets runNowPressed.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "login/HttpClient.h"
#include "updater/SelfReplace.h"
#include "updater/UpdateProtocol.h"
#include "util/Checks.h"

namespace orvane::updater {

// Tries of one file in one run before it is left for the next run.
inline constexpr int kMaxTriesPerRun = 3;

class UpdateSession {
  public:
    struct Settings {
        std::string dir;  // the program folder (the updater executable's folder), no trailing "/"
        std::u16string programType{kOwnProgramType};
        std::u16string language = u"Kor";
        std::u16string host;  // host or host:port of the update pages
        HttpOptions http;     // with the updater's agent name and pump; a pin makes it HTTPS only
    };
    // A finished log line (message text with its argument filled in) and its level.
    using LogSink = std::function<void(int level, const std::u16string& text)>;
    // Asks the window to end the run (the message loop ends; nothing more is done).
    using QuitSink = std::function<void()>;

    UpdateSession(Settings settings, LogSink log, QuitSink quit);

    bool RequestServerInfo();
    // True when the service answered; the list then holds the answer's entries (replacing earlier ones).
    bool RequestFileInfo();

    // The index of the next entry to download, or nothing: this program's entries that the language
    // lets through, whose installed and staged files both need it, that have paths inside the program
    // folder and have not failed kMaxTriesPerRun times in this run. The updater's own entry never.
    std::optional<std::size_t> FindNextDownload();
    // Downloads entry `index` to its staged name; failures count towards kMaxTriesPerRun.
    bool DownloadEntry(std::size_t index);

    // True when the updater is current. False when there is no updater entry, its download failed, or
    // the new updater is staged and the helper script was written (the run is then ending).
    bool CheckUpdaterChange();

    // Moves every staged product file that matches its entry into place (with dated backups). Entries
    // whose folder is a link or whose names hold anything but regular files are refused (logged once),
    // the others go on.
    void ApplyStaged();
    // Starts the target program unless it runs already.
    void LaunchTarget();
    // Optionally applies, then launches and asks the window to quit.
    void ApplyAndLaunch(bool apply);

    bool scriptWritten() const { return scriptWritten_; }
    bool runNowPressed() const { return runNowPressed_; }
    void SetRunNowPressed() { runNowPressed_ = true; }
    const std::vector<UpdateFileInfo>& files() const { return files_; }
    const std::u16string& server() const { return server_; }
    const std::u16string& port() const { return port_; }
    const Settings& settings() const { return settings_; }
    // The updater's version; the running executable's own unless set (tests).
    void SetOwnVersion(std::u16string version) { ownVersion_ = std::move(version); }

  private:
    std::u16string Text(int id, std::u16string_view argument = {}) const;
    void Log(int level, int id, std::u16string_view argument = {});
    std::u16string RequestText(std::u16string_view page, std::u16string_view params);
    bool DownloadFile(std::u16string_view params, const EntryPaths& paths, const std::u16string& name);
    // The entry's paths, or nothing (logged once per entry) when they would leave the program folder.
    std::optional<EntryPaths> PathsOf(std::size_t index);
    bool StagedMatches(const UpdateFileInfo& entry, const EntryPaths& paths) const;
    bool ForThisRun(const UpdateFileInfo& entry) const;
    FileDescriptor OpenProgramFolder() const;
    // PathsOf, and nothing (logged once) when the entry's folder is not a plain folder beneath the
    // program folder or its names hold something the updater must not touch.
    std::optional<EntryPaths> UsablePaths(std::size_t index);
    void Refuse(std::size_t index, const std::string& path);
    // Once per run, after the first file list: removes partial downloads and a helper script that an
    // earlier run left when it was killed or ran out of disk, and says which updates it finishes.
    void ReviewLeftovers();
    bool WriteUpdateBatch(const EntryPaths& paths);

    const OwnerThread owner_;  // the updater window's thread
    Settings settings_;
    LogSink log_;
    QuitSink quit_;
    int offset_ = 0;
    std::vector<UpdateFileInfo> files_;
    std::map<std::size_t, int> failures_;
    std::map<std::size_t, bool> refusedLogged_;
    std::u16string server_, port_;
    std::optional<std::u16string> ownVersion_;
    bool scriptWritten_ = false;
    bool leftoversReviewed_ = false;
    bool runNowPressed_ = false;
};

}  // namespace orvane::updater
