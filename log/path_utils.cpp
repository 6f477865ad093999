/*
 * Takes '/'-separated paths apart and puts them together as plain text, and turns the results of a
 * few file calls into bools, strings or streams. The text functions never ask the file system, so
 * a path need not exist. They share their rules: the directory text comes from directoryBefore in
 * both splitPath and directoryOf, and hasExtension relies on splitPath for what counts as an
 * extension. Nothing is kept between calls.
 */
#include "log/path_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace vyl {
namespace log {

namespace {

// The directory part of a path whose last '/' is at `slash`: the text before it, or "/" when the
// slash is the root (so a file in the root directory does not turn into a relative name).
std::string directoryBefore(const std::string& path, std::size_t slash) {
  // For "/a.txt" the slash is at 0 and the result is "/"; for "/x/a.txt" it is at 2 and the result
  // is "/x".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

bool fileExists(const std::string& path) {
  struct stat status;
  // stat follows symbolic links, so a link whose target is gone counts as not existing.
  return ::stat(path.c_str(), &status) == 0;
}

bool moveFile(const std::string& from, const std::string& to, bool replace) {
  if (!replace && fileExists(to)) return false;
  // rename cannot move a file to another file system; that case comes back as false with `from`
  // still in place.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) {
  return std::remove(path.c_str()) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool splitPath(const std::string& path, PathParts& parts) {
  parts.stem.clear();
  parts.extension.clear();
  parts.directory.clear();
  const std::size_t slash = path.rfind('/');
  std::string fileName = path;
  if (slash != std::string::npos) {
    parts.directory = directoryBefore(path, slash);
    fileName = path.substr(slash + 1);
  }
  // The search runs over the file name alone, so the dot in "/a.d/file" does not produce an
  // extension.
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot + 1 == fileName.size()) {
    parts.stem = fileName;
  } else {
    // "a.tar.gz" gives stem "a.tar" and extension "gz"; ".profile" has its dot at 0 and gives an
    // empty stem and extension "profile".
    parts.stem = fileName.substr(0, dot);
    parts.extension = fileName.substr(dot + 1);
  }
  return true;
}

std::string joinPath(const PathParts& parts) {
  std::string path;
  if (!parts.directory.empty()) {
    path = parts.directory;
    // Directory "/" with stem "a" must give "/a", not "//a".
    if (path.back() != '/') path += '/';
  }
  path += parts.stem;
  if (!parts.extension.empty()) path += "." + parts.extension;
  return path;
}

bool hasExtension(const std::string& path) {
  PathParts parts;
  splitPath(path, parts);
  return !parts.extension.empty();
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : directoryBefore(path, slash);
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string currentDirectory() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string copyPath(const std::string& path) {
  return path;
}

std::string libraryFileName(const std::string& name) {
  return "lib" + name + ".so";
}

std::FILE* openStream(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::string errorText(std::int32_t code) {
  // The text is copied into the returned string at once, because a later strerror call may
  // overwrite the library's buffer.
  return std::strerror(code);
}

}  // namespace log
}  // namespace vyl
