// Small helpers shared by the tests: scratch directories, whole-file reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dolvan_test {

// Makes a fresh empty directory below the build tree, named after the running test, and makes it
// the working directory; the previous working directory is restored on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
};

// The whole content of a file, or "" when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// The bytes as a string, to compare with a file's content.
std::string bytesOf(const std::vector<std::uint8_t>& bytes);

}  // namespace dolvan_test
