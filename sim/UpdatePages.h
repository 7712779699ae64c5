// The update service's three pages on the web service, serving the files of one folder
// (--update-dir): the server info, the file list (every regular file with its size or its
// ".tavelon.version" text) and the downloads. Scenarios make it refuse downloads (short answers),
// answer 404, answer slowly or announce a newer updater. Main thread only; every request is logged.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sim/EventLog.h"
#include "sim/HttpMessage.h"
#include "sim/SimOptions.h"

namespace orvane::sim {

inline constexpr char kUpdatePagePrefix[] = "/tavl/update/";

// One file the service offers, as the list names it.
struct UpdateOffer {
    std::string type;      // file type; the download request names it
    std::string fileName;  // base name
    std::string folder;    // relative folder with "\" separators and a trailing "\" (empty at the top)
    std::string path;      // the file on disk
    long long size = 0;
    std::string version;     // ".tavelon.version" text, or empty (the list then says "해당없음")
    std::string stagedName;  // fileName + "_new"
};

// The files of `dir` as offers (the updater "TavelonUpdaterR" at the top, with `newerUpdater` in its
// place when that file exists). Names the list cannot carry (commas, quotes, line breaks) are skipped.
std::vector<UpdateOffer> ListUpdateFolder(const std::string& dir, const std::string& newerUpdater = {});

// The file-list answer body (UTF-8 text; the page sends it in CP949).
std::string FileListText(const std::vector<UpdateOffer>& offers);

class UpdatePages {
  public:
    UpdatePages(const SimOptions& options, EventLog& log);
    // Answers one request under kUpdatePagePrefix.
    HttpResponse Answer(const HttpRequest& request, int connection);

  private:
    std::string NewerUpdater() const;

    const SimOptions& options_;
    EventLog& log_;
    std::map<std::string, int> downloadsByType_;
};

}  // namespace orvane::sim
