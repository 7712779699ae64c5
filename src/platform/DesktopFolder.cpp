#include "platform/DesktopFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace orvane {
namespace {

// The file is the user's own, but it is still read as untrusted text: it is never larger than this.
constexpr std::streamsize kMaxFileBytes = 64 * 1024;

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SkipBlanks(std::string_view& line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
}

// One line `XDG_DESKTOP_DIR="$HOME/..."` or `XDG_DESKTOP_DIR="/..."`; false for any other line.
bool ParseLine(std::string_view line, const std::string& home, std::string& value) {
    SkipBlanks(line);
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR";
    if (!line.starts_with(kKey))
        return false;
    line.remove_prefix(kKey.size());
    SkipBlanks(line);
    if (line.empty() || line.front() != '=')
        return false;
    line.remove_prefix(1);
    SkipBlanks(line);
    if (line.empty() || line.front() != '"')
        return false;
    line.remove_prefix(1);
    std::string result;
    if (line.starts_with("$HOME")) {
        line.remove_prefix(5);
        if (line.empty() || (line.front() != '/' && line.front() != '"'))
            return false;  // "$HOMEX" is no home-relative path
        if (home.empty())
            return false;
        result = home;
    } else if (line.empty() || line.front() != '/') {
        return false;  // relative paths are not allowed by the format
    }
    bool closed = false;
    while (!line.empty()) {
        char ch = line.front();
        line.remove_prefix(1);
        if (ch == '"') {
            closed = true;
            break;
        }
        if (ch == '\\' && !line.empty()) {
            ch = line.front();
            line.remove_prefix(1);
        }
        result += ch;
    }
    if (!closed)
        return false;
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    value = result;
    return true;
}

}  // namespace

std::string UserHomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

std::string ParseXdgDesktopDir(const std::string& fileText, const std::string& home) {
    std::string found;
    std::istringstream lines(fileText);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string value;
        if (ParseLine(line, home, value))
            found = value;  // the last valid line wins, as in the reference lookup
    }
    return found;
}

std::string DesktopFolderFor(const std::string& home, const std::string& configHome,
                             const std::string& defaultPath) {
    const std::string config =
        !configHome.empty() ? configHome : (home.empty() ? std::string() : home + "/.config");
    if (!config.empty()) {
        std::ifstream file(config + "/user-dirs.dirs", std::ios::binary);
        if (file) {
            std::string text(static_cast<size_t>(kMaxFileBytes), '\0');
            file.read(text.data(), kMaxFileBytes);
            text.resize(static_cast<size_t>(file.gcount()));
            const std::string value = ParseXdgDesktopDir(text, home);
            if (!value.empty())
                return value;
        }
    }
    if (!home.empty() && IsFolder(home + "/Desktop"))
        return home + "/Desktop";
    return defaultPath;
}

std::string GetDesktopFolder(const std::string& defaultPath) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    const std::string config = configHome != nullptr && configHome[0] == '/' ? configHome : std::string();
    return DesktopFolderFor(UserHomeFolder(), config, defaultPath);
}

}  // namespace orvane
