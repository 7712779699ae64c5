#include "util/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace orvane {

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string GetModuleFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return FolderOfPath(std::string(buffer, static_cast<size_t>(n)));
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? FileRead::kMissing : FileRead::kUnreadable;
    struct stat st {};
    FileRead result = FileRead::kOk;
    if (::fstat(fd, &st) != 0)
        result = FileRead::kUnreadable;
    else if (!S_ISREG(st.st_mode))
        result = FileRead::kNotRegular;
    else if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        result = FileRead::kTooLarge;
    if (result == FileRead::kOk) {
        // The size is a hint (the file may grow while it is read): the cap holds either way.
        bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t have = 0;
        for (;;) {
            if (have == bytes.size()) {
                if (have > maxBytes) {
                    result = FileRead::kTooLarge;
                    break;
                }
                bytes.resize(std::min(maxBytes + 1, have * 2 + 4096));
            }
            const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = FileRead::kUnreadable;
                break;
            }
            if (n == 0)
                break;
            have += static_cast<std::size_t>(n);
        }
        if (result == FileRead::kOk && have > maxBytes)
            result = FileRead::kTooLarge;
        bytes.resize(result == FileRead::kOk ? have : 0);
    }
    ::close(fd);
    return result;
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

int FileMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

bool MakeDirectories(const std::string& path, const std::function<void(const std::string&)>& create) {
    std::string built;
    std::string component;
    for (char ch : path) {
        if (ch != '/') {
            built += ch;
            component += ch;
            continue;
        }
        if (component == ".") {
            built.erase(built.size() - 1);  // keep the separator before it
        } else if (component == "..") {
            built.erase(built.size() - 2);
            // `built` now ends with the separator after the component to remove (or is empty).
            if (built.empty())
                return false;
            const size_t before = built.size() >= 2 ? built.rfind('/', built.size() - 2) : std::string::npos;
            if (before == std::string::npos)
                return false;
            built.erase(before + 1);
        } else {
            if (!built.empty())
                create(built);  // never the root itself
            built += '/';
        }
        component.clear();
    }
    create(built);
    return true;
}

bool MakeDirectories(const std::string& path) {
    return MakeDirectories(path, [](const std::string& folder) {
        if (!folder.empty())
            ::mkdir(folder.c_str(), 0755);
    });
}

}  // namespace orvane
