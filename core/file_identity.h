// Which file an output file name, or an open output stream, is: the recorder compares them so that
// no configuration makes one file hold both outputs or opens anew a file it is still recording in,
// and so that an output file deleted while recording is noticed.
//
// Two names are the same file when both reach existing files with the same device and inode
// (hard links, symbolic links), or when neither exists yet and both lead, after following any
// dangling symbolic link, to the same normalised absolute path (a name that fopen would create).
// A file that exists is never the same as one that does not.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace dolvan {

struct FileIdentity {
  bool exists = false;  // `device` and `inode` are set; else `path` is
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;  // the normalised absolute path a file of this name would be created at
};

// The file that `name` (relative to the working directory) reaches.
FileIdentity identifyFile(const std::string& name);
// The file behind an open stream; false when it cannot be told (null stream, fstat failed).
bool identifyStream(FILE* stream, FileIdentity& out);
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// True when the file behind the open stream has no name left in any directory (it was deleted
// while open): what is written to it is lost when the stream closes.
bool wasDeleted(FILE* stream);

// True when `name` names something (a file, directory or link, dangling or not).
bool nameExists(const std::string& name);

// Removes the directory entry `name` when it is a regular file and still `created` (the file that
// this process made under that name); anything else under the name is left alone.
void removeIfStill(const std::string& name, const FileIdentity& created);

}  // namespace dolvan
