// Path and file functions. fileExists serves the environment log file (log/env_logging.h); the
// others serve nothing in the library today.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vyl {
namespace log {

// A path taken apart: the file name before its last '.', the file name after it, and the path
// before its last '/'.
struct PathParts {
  std::string stem;
  std::string extension;
  std::string directory;
};

// True when stat(path) succeeds.
bool fileExists(const std::string& path);
// Renames `from` to `to`; true on success. With `replace`, an existing `to` is replaced (rename
// does that in one step, so a failed move never loses the old `to`). Without it, an existing `to`
// is kept and the result is false.
bool moveFile(const std::string& from, const std::string& to, bool replace);
// True when remove(path) succeeds.
bool removeFile(const std::string& path);
// True when stat succeeds and the path is a directory (sockets and block devices are not).
bool isDirectory(const std::string& path);

// Clears `parts` and fills them: `directory` is the text before the last '/' ("/" for a file in
// the root directory), the file name the text after it (the whole path without '/'). In the file
// name the last '.' divides `stem` from `extension`; a name without '.' is all stem, and a name
// ending in '.' keeps that '.' in its stem (it has no extension). Always true.
//
// joinPath(splitPath(p)) gives p back for every path without a doubled '/' right before its file
// name.
bool splitPath(const std::string& path, PathParts& parts);
// `directory` and '/' (no second '/' when directory already ends in one) when directory is not
// empty, then `stem`, then '.' and `extension` when extension is not empty.
std::string joinPath(const PathParts& parts);
// True when splitPath gives a non-empty extension.
bool hasExtension(const std::string& path);
// The text before the last '/' ("/" for a file in the root directory), or the whole path when it
// has no '/'.
std::string directoryOf(const std::string& path);
// The text after the last '/', or the whole path when it has none.
std::string fileNameOf(const std::string& path);
// The working directory (getcwd, up to 4096 bytes); "" when that fails.
std::string currentDirectory();
std::string copyPath(const std::string& path);
// "lib" + name + ".so".
std::string libraryFileName(const std::string& name);
// fopen(path, mode).
std::FILE* openStream(const std::string& path, const char* mode);
// The text of strerror(code).
std::string errorText(std::int32_t code);

}  // namespace log
}  // namespace vyl
