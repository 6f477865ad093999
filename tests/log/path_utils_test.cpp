// Path and file functions.
#include "log/path_utils.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tests/support/test_support.h"

namespace {

using dolvan_test::readFile;
using dolvan_test::writeFile;
using vyl::log::PathParts;

// Checks the splitting and joining of paths as plain strings, then the functions that touch the
// file system. The string cases run tables of paths and need no files; splitPath and joinPath are
// tested as a pair, since joining the parts must give back the path that was split. The file cases
// work with relative names inside a scratch directory and check the contents left behind as well
// as the returned result.
TEST(SplitPathTest, PartsAndRoundTrips) {
  const struct {
    const char* path;
    const char* directory;
    const char* stem;
    const char* extension;
  } cases[] = {
      {"dolvan_output.c", "", "dolvan_output", "c"},
      {"out/params.bin", "out", "params", "bin"},
      {"/var/log/archive.tar.gz", "/var/log", "archive.tar", "gz"},
      {"a.b/c", "a.b", "c", ""},
      {"README", "", "README", ""},
      {".hidden", "", "", "hidden"},
      {"dir/", "dir", "", ""},
      {"", "", "", ""},
      // A file in the root directory keeps its root, and a trailing '.' stays in the stem.
      {"/x.txt", "/", "x", "txt"},
      {"/", "/", "", ""},
      {"notes/file.", "notes", "file.", ""},
  };
  for (const auto& c : cases) {
    // Filled with old text so that a part which splitPath leaves unassigned, rather than empties,
    // shows up.
    PathParts parts{"old", "old", "old"};
    EXPECT_TRUE(vyl::log::splitPath(c.path, parts));
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.stem, c.stem) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
    // The round trip depends on where the separators go: "dir/" has an empty stem and extension
    // but needs its slash back, and "notes/file." keeps the dot in the stem because an empty
    // extension adds none.
    EXPECT_EQ(vyl::log::joinPath(parts), c.path);
    EXPECT_EQ(vyl::log::hasExtension(c.path), std::strlen(c.extension) != 0) << c.path;
  }
}

TEST(SplitPathTest, JoinPathAddsOnlyTheSeparatorsItNeeds) {
  EXPECT_EQ(vyl::log::joinPath({"a", "", ""}), "a");
  // The members come in the order stem, extension, directory.
  EXPECT_EQ(vyl::log::joinPath({"a", "c", "dir"}), "dir/a.c");
  EXPECT_EQ(vyl::log::joinPath({"a", "c", "dir/"}), "dir/a.c");
  EXPECT_EQ(vyl::log::joinPath({"", "c", ""}), ".c");
}

TEST(PathPartsTest, DirectoryAndFileName) {
  // For a path without a slash, such as "name", directoryOf returns the whole path, whereas
  // splitPath gives an empty directory.
  const struct {
    const char* path;
    const char* directory;
    const char* fileName;
  } cases[] = {{"a/b/c.txt", "a/b", "c.txt"},
               {"name", "name", "name"},
               {"/top", "/", "top"},
               {"dir/", "dir", ""},
               {"", "", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(vyl::log::directoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(vyl::log::fileNameOf(c.path), c.fileName) << c.path;
  }
  EXPECT_EQ(vyl::log::copyPath("x/y"), "x/y");
  EXPECT_EQ(vyl::log::libraryFileName("VylDolvan"), "libVylDolvan.so");
  EXPECT_EQ(vyl::log::errorText(ENOENT), std::strerror(ENOENT));
}

class FileFunctionsTest : public ::testing::Test {
 protected:
  // Makes itself the current directory, so the relative names used below resolve inside it.
  dolvan_test::ScratchDir scratch_;
};

TEST_F(FileFunctionsTest, ExistsDirectoryAndRemove) {
  writeFile("file.txt", "x");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  EXPECT_TRUE(vyl::log::fileExists("file.txt"));
  EXPECT_TRUE(vyl::log::fileExists("sub"));
  EXPECT_FALSE(vyl::log::fileExists("missing"));
  EXPECT_TRUE(vyl::log::isDirectory("sub"));
  EXPECT_FALSE(vyl::log::isDirectory("file.txt"));
  EXPECT_FALSE(vyl::log::isDirectory("missing"));
  EXPECT_TRUE(vyl::log::removeFile("file.txt"));
  EXPECT_FALSE(vyl::log::removeFile("file.txt"));
  EXPECT_FALSE(vyl::log::fileExists("file.txt"));
}

TEST_F(FileFunctionsTest, SocketIsNoDirectory) {
  // A socket's mode also has the bit 0x4000 set; it must not be taken for a directory.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A short relative name is sure to fit the small fixed array sun_path; a full scratch path might
  // not.
  std::strcpy(address.sun_path, "sock");
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_TRUE(vyl::log::fileExists("sock"));
  // A socket's type bits are 0xC000 and a directory's 0x4000, so testing the single bit would
  // match both. The whole type field has to be compared.
  EXPECT_FALSE(vyl::log::isDirectory("sock"));
  close(fd);
}

TEST_F(FileFunctionsTest, MoveFileReplacesOnlyWhenAsked) {
  writeFile("from", "new");
  writeFile("to", "old");
  // A refused move must leave both files as they were, source included.
  EXPECT_FALSE(vyl::log::moveFile("from", "to", false));
  EXPECT_EQ(readFile("to"), "old");
  EXPECT_TRUE(vyl::log::fileExists("from"));

  EXPECT_TRUE(vyl::log::moveFile("from", "to", true));
  EXPECT_EQ(readFile("to"), "new");
  EXPECT_FALSE(vyl::log::fileExists("from"));

  // Without permission to replace, a move still succeeds when the target doesn't exist.
  EXPECT_TRUE(vyl::log::moveFile("to", "fresh", false));
  EXPECT_EQ(readFile("fresh"), "new");
}

TEST_F(FileFunctionsTest, FailedMoveKeepsTheTarget) {
  writeFile("to", "precious");
  // Even with replacing allowed, the target must not be lost when the source is missing, so it
  // can't simply be deleted ahead of the move.
  EXPECT_FALSE(vyl::log::moveFile("missing", "to", true));
  EXPECT_EQ(readFile("to"), "precious");
}

TEST_F(FileFunctionsTest, CurrentDirectoryAndStreams) {
  char resolved[PATH_MAX];
  // The scratch path may lead through symbolic links, while currentDirectory reports the resolved
  // path.
  ASSERT_NE(realpath(scratch_.path().c_str(), resolved), nullptr);
  EXPECT_EQ(vyl::log::currentDirectory(), resolved);
  std::FILE* stream = vyl::log::openStream("stream.txt", "wb");
  ASSERT_NE(stream, nullptr);
  std::fputs("abc", stream);
  std::fclose(stream);
  EXPECT_EQ(readFile("stream.txt"), "abc");
  EXPECT_EQ(vyl::log::openStream("missing/stream.txt", "rb"), nullptr);
}

}  // namespace
