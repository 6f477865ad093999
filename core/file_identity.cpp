#include "core/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace dolvan {

namespace {

// As many links as the kernel follows before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target of the symbolic link `path`, or "" when it is not a link or cannot be read.
std::string linkTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::string();
  std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
  const ssize_t length = readlink(path.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::string();
  return std::string(target.data(), static_cast<std::size_t>(length));
}

// Where fopen would create a file for `name`, which reaches no existing file: dangling links are
// followed to their end, and the directory part is made absolute and free of links.
std::string creationPath(const std::string& name) {
  std::string path = name;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    const std::string target = linkTarget(path);
    if (target.empty()) break;
    path = target[0] == '/' ? target : directoryOf(path) + "/" + target;
  }
  std::string directory = directoryOf(path);
  if (char* real = realpath(directory.c_str(), nullptr)) {
    directory = real;
    std::free(real);
  }
  return directory + "/" + baseOf(path);
}

}  // namespace

FileIdentity identifyFile(const std::string& name) {
  FileIdentity identity;
  struct stat st;
  if (stat(name.c_str(), &st) == 0) {
    identity.exists = true;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
  } else {
    identity.path = creationPath(name);
  }
  return identity;
}

bool identifyStream(FILE* stream, FileIdentity& out) {
  struct stat st;
  if (stream == nullptr || fstat(fileno(stream), &st) != 0) return false;
  out = FileIdentity();
  out.exists = true;
  out.device = st.st_dev;
  out.inode = st.st_ino;
  return true;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.path == b.path;
}

bool wasDeleted(FILE* stream) {
  struct stat st;
  return stream != nullptr && fstat(fileno(stream), &st) == 0 && st.st_nlink == 0;
}

bool nameExists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

void removeIfStill(const std::string& name, const FileIdentity& created) {
  struct stat st;
  if (!created.exists || lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (st.st_dev == created.device && st.st_ino == created.inode) unlink(name.c_str());
}

}  // namespace dolvan
