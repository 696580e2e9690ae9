#pragma once
// What stands at a path that is to be read: a regular file is read, anything
// else (a FIFO would block the reader for ever, a device never ends) is refused.
#include <sys/stat.h>

#include <string>

namespace orv {

// Why the path cannot be read as a file, or empty when it is a regular file or
// does not exist (the caller's own "cannot open" covers that). Links are followed.
inline std::string NotARegularFileReason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "it is a directory, not a file";
  if (S_ISFIFO(st.st_mode)) return "it is a named pipe (FIFO), not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
  if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

}  // namespace orv
