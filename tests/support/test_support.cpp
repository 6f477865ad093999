/*
 * Runs a test inside its own directory and moves whole files to and from strings unchanged. Setup
 * problems are recorded as non-fatal test failures, and the directory stays on disk afterwards.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dolvan_test {

ScratchDir::ScratchDir() {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
  // Parameterized names contain '/': "Suite/Case.Run/0" becomes "Suite_Case.Run_0", a single path
  // component.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string root = std::string(DOLVAN_BINARY_DIR) + "/scratch";
  // The result is ignored because the root may already exist; if it is really missing, creating
  // path_ below fails.
  mkdir(root.c_str(), 0755);
  path_ = root + "/" + name + "." + std::to_string(getpid());
  // A reused process id can leave an old directory here, and mkdir would fail on it.
  const std::string command = "rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot clear " << path_;
  if (mkdir(path_.c_str(), 0755) != 0) ADD_FAILURE() << "cannot create " << path_;
  if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path_;
}

ScratchDir::~ScratchDir() {
  // previous_ is empty when getcwd failed, leaving nowhere to return to.
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
    ADD_FAILURE() << "cannot return to " << previous_;
  }
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // An empty file sets failbit on out, yet str() still gives "".
  out << in.rdbuf();
  return out.str();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string bytesOf(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace dolvan_test
