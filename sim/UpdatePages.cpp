#include "sim/UpdatePages.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "updater/ElfVersion.h"
#include "util/Text.h"

namespace orvane::sim {
namespace {

namespace fs = std::filesystem;

constexpr char kNotApplicableUtf8[] = "해당없음";
// A refusal under load: shorter than the 101 bytes of the smallest file the updater accepts.
constexpr char kBusyBody[] = "result:false\ncode:503\nmessage:too many download requests";

bool Listable(const std::string& name) {
    return !name.empty() && name.find_first_of(",\"\r\n") == std::string::npos;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TypeOf(const std::string& relative, const std::string& fileName) {
    if (relative == "TavelonUpdaterR")
        return "updater_orvane_exe";
    if (fileName.size() > 7 && fileName.compare(fileName.size() - 7, 7, "Eng.rcc") == 0)
        return "r_lang_dll_eng";
    if (fileName.size() > 7 && fileName.compare(fileName.size() - 7, 7, "Jpn.rcc") == 0)
        return "r_lang_dll_jpn";
    std::string type = "o_" + relative;
    std::replace(type.begin(), type.end(), '/', '\\');
    return type;
}

UpdateOffer OfferOf(const fs::path& file, const std::string& relative) {
    UpdateOffer offer;
    offer.path = file.string();
    offer.fileName = file.filename().string();
    const std::size_t slash = relative.rfind('/');
    if (slash != std::string::npos) {
        offer.folder = relative.substr(0, slash + 1);
        std::replace(offer.folder.begin(), offer.folder.end(), '/', '\\');
    }
    offer.type = TypeOf(relative, offer.fileName);
    std::error_code error;
    offer.size = static_cast<long long>(fs::file_size(file, error));
    offer.version = WideToUtf8String(updater::GetFileVersionText(offer.path));
    offer.stagedName = offer.fileName + "_new";
    return offer;
}

}  // namespace

std::vector<UpdateOffer> ListUpdateFolder(const std::string& dir, const std::string& newerUpdater) {
    std::vector<UpdateOffer> offers;
    std::error_code error;
    if (dir.empty() || !fs::is_directory(dir, error))
        return offers;
    std::vector<std::string> relatives;
    for (auto it =
             fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::string relative = fs::relative(it->path(), dir, error).generic_string();
        if (!error && Listable(relative))
            relatives.push_back(relative);
    }
    std::sort(relatives.begin(), relatives.end());
    for (const std::string& relative : relatives) {
        if (relative == "TavelonUpdaterR" && !newerUpdater.empty() &&
            fs::is_regular_file(newerUpdater, error)) {
            UpdateOffer offer = OfferOf(newerUpdater, "TavelonUpdaterR");
            offers.push_back(offer);
            continue;
        }
        if (relative.rfind("newer/", 0) == 0)
            continue;  // the newer builds of the newer-updater scenario
        offers.push_back(OfferOf(fs::path(dir) / relative, relative));
    }
    return offers;
}

std::string FileListText(const std::vector<UpdateOffer>& offers) {
    std::string text;
    for (const UpdateOffer& o : offers) {
        text += "file:u_orvane," + o.type + "," + o.fileName + "," + o.folder + "," + std::to_string(o.size) +
                "," + (o.version.empty() ? std::string(kNotApplicableUtf8) : o.version) + ",0," +
                o.stagedName + "\r\n";
    }
    return text;
}

UpdatePages::UpdatePages(const SimOptions& options, EventLog& log) : options_(options), log_(log) {}

std::string UpdatePages::NewerUpdater() const {
    return options_.updateNewerUpdater ? options_.updateDir + "/newer/TavelonUpdaterR" : std::string();
}

HttpResponse UpdatePages::Answer(const HttpRequest& request, int connection) {
    const std::string page = request.path.substr(std::min(request.path.size(), sizeof kUpdatePagePrefix - 1));
    const auto query = ParseQuery(request.query);
    HttpResponse response;
    response.delayMs = options_.updateDelayMs;
    JsonObject record;
    record.Str("event", "update").Str("peer", "web").Int("conn", connection).Str("page", page);

    if (options_.updatePages404) {
        response.status = 404;
        response.body = "no such page\n";
        record.Int("status", 404);
    } else if (page == "GetUpdateServerInfo.jsp") {
        response.body = "server:127.0.0.1\r\nport:" + std::to_string(options_.webPort) + "\r\n";
    } else if (page == "GetUpdateFileInfo.jsp") {
        const auto offers = ListUpdateFolder(options_.updateDir, NewerUpdater());
        response.body = WideToAnsi(Utf8StringToWide(FileListText(offers)));
        record.Int("entries", static_cast<long long>(offers.size()))
            .Str("releaseversion", QueryValue(query, "releaseversion"));
        response.summary = std::to_string(offers.size()) + " files";
    } else if (page == "DownloadFile.jsp") {
        const std::string type = QueryValue(query, "type");
        const int count = ++downloadsByType_[type];
        const auto offers = ListUpdateFolder(options_.updateDir, NewerUpdater());
        const auto offer =
            std::find_if(offers.begin(), offers.end(), [&](const UpdateOffer& o) { return o.type == type; });
        const bool refuse = options_.updateRefuse == UpdateRefusal::kAlways ||
                            (options_.updateRefuse == UpdateRefusal::kFirst && count == 1);
        record.Str("type", type).Int("try", count);
        if (offer == offers.end()) {
            response.status = 404;
            response.body = "no such file\n";
            record.Int("status", 404);
        } else if (refuse) {
            response.body = kBusyBody;
            record.Bool("refused", true);
            response.summary = "refused " + offer->fileName;
        } else {
            response.contentType = "application/octet-stream";
            response.body = ReadAll(offer->path);
            response.headers.emplace_back("Content-Disposition", "attachment; filename=" + offer->fileName);
            record.Str("file", offer->fileName).Int("bytes", static_cast<long long>(response.body.size()));
            response.summary = offer->fileName + " (" + std::to_string(response.body.size()) + " bytes)";
        }
    } else {
        response.status = 404;
        response.body = "no such page\n";
    }
    log_.Write(record);
    return response;
}

}  // namespace orvane::sim
