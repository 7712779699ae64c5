#include "updater/PackageMode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "settings/Locations.h"
#include "util/Files.h"

namespace orvane::updater {
namespace {

constexpr off_t kMaxLogBytes = off_t{1} << 20;

}  // namespace

std::string UpdaterLogPath() {
    return UserStateFolder() + "/TavelonUpdaterR.log";
}

bool AppendLogLine(const std::string& path, const std::string& line) {
    MakeDirectories(FolderOfPath(path));
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_size > kMaxLogBytes)
        ok = ::ftruncate(fd, 0) == 0;
    if (!ok) {
        ::close(fd);
        return false;
    }
    FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) {
        ::close(fd);
        return false;
    }
    ok = std::fputs((line + "\n").c_str(), file) >= 0;
    return std::fclose(file) == 0 && ok;
}

}  // namespace orvane::updater
