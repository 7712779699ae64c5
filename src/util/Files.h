// Folders of the running program and folder chains. Paths are UTF-8 byte strings with "/".
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace orvane {

// Folder of the running executable (from /proc/self/exe, symlinks resolved), without a trailing "/".
std::string GetModuleFolder();

// The folder part of `path`: everything before its last "/" (empty when there is none).
std::string FolderOfPath(const std::string& path);

// Creates every folder along `path`, the last component included; existing folders and creation
// errors are ignored. "." components are dropped; ".." removes the component before it, and a ".."
// that would climb above the start of the path returns false. The root "/" itself is never created.
bool MakeDirectories(const std::string& path);

// The same walk with the folder creation replaced, so the order of attempts can be checked.
bool MakeDirectories(const std::string& path, const std::function<void(const std::string&)>& create);

bool FileExists(const std::string& path);

// How a read of a whole small file went.
enum class FileRead { kOk, kMissing, kNotRegular, kTooLarge, kUnreadable };

// The largest settings or profile file read (bytes): such a file of more is not one.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{4} << 20;

// Reads the whole of `path` into `bytes` when it is a regular file of at most `maxBytes`. Opens
// without blocking (a FIFO never waits for a writer), checks the type of what was opened, stops
// reading at the cap, and never throws. On anything but kOk `bytes` is empty.
FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

// A file that must not be rewritten: it exists and neither its mode nor the system lets this
// process write it (mode 444 stays 444, even for root).
bool IsReadOnlyFile(const std::string& path);

// The permission bits of an existing file (-1 when it cannot be examined).
int FileMode(const std::string& path);

}  // namespace orvane
