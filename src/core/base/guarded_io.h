#pragma once
// File access that reports failures to the user and gives up the whole
// operation when the user does: a short write asks "File Write Error, Try
// Again ?" and retries from the same position; a read error shows "File Read
// Error - Fatal". Giving up throws FileAbandoned, which the operation's entry
// catches (its guard point); RAII closes the file on the way out.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "base/services.h"

namespace orv {

class FileAbandoned : public std::exception {
 public:
  explicit FileAbandoned(int code = -1) : code_(code) {}
  int Code() const { return code_; }
  const char* what() const noexcept override { return "file operation abandoned"; }

 private:
  int code_;
};

enum class FileMode { kRead, kCreate, kReadWrite };

// An open file descriptor, closed when dropped.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens; kCreate truncates or creates. Check IsOpen().
  static File Open(const std::string& path, FileMode mode);
  // Wraps a descriptor this object then owns; `path` is the name its
  // failures are reported under.
  static File Adopt(int fd, std::string path = {});

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // Bytes read or written (short at end of file or on a full disk), -1 on error.
  int64_t Read(void* data, size_t size);
  int64_t Write(const void* data, size_t size);
  int64_t Tell() const;
  bool Seek(int64_t position);
  bool Close();

  // The system's error of the last failed open, read, write or close (0 when
  // none failed); a write that came up short without one counts as a full disk.
  int Error() const { return error_; }
  // "path: reason" of that failure, for the message that reports it.
  std::string FailureText() const;

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
};

// "path: reason", what a message about a failed file operation adds to its
// text: "/jobs/SIGN.RJF: Read-only file system".
std::string FileFailureText(const std::string& path, const std::string& reason);

// Faults the tests can make the file layer have: the next N writes come up
// short (half the bytes), the next N reads fail. writesBeforeFault lets that
// many writes through first, to place the fault later in a file.
struct FileFaults {
  int shortWrites = 0;
  int failedReads = 0;
  int writesBeforeFault = 0;
};
FileFaults& InjectedFileFaults();

// A new version of a file, written under a temporary name in the same
// directory and put in the old one's place by Commit only. Dropped without
// Commit, it removes its temporary file and the old file stays as it was.
// A symbolic link is written through, not replaced; the old file's
// permissions are kept. Whatever stands at the path and is not a regular file
// (a directory, a named pipe, a device, also behind a link) is refused, never
// replaced.
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // False when the target was refused or the temporary file could not be
  // made (directory missing or not writable).
  bool IsOpen() const { return file_.IsOpen(); }
  File& Output() { return file_; }
  const std::string& TemporaryPath() const { return tempPath_; }
  // Flushes to disk, closes and renames over the target. False, with the
  // temporary file removed and the target untouched, when any step fails.
  bool Commit();
  // "path: reason" of the step that failed (refusing the target, making the
  // temporary file, a write through Output(), committing), under the path as
  // the caller named it; empty while nothing failed.
  std::string FailureText() const;

 private:
  void Fail(const std::string& reason);

  std::string named_;   // as the caller gave it, for messages
  std::string target_;  // with links resolved
  std::string tempPath_;
  std::string failure_;
  File file_;
};

// The whole file rewritten with `bytes` through a FileReplacement, without
// asking anything on a failed write: false, with the old file as it was, when
// any step fails; `failure` then gets the replacement's FailureText.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* failure = nullptr);

// A write past the file-size limit (ulimit -f) would end the process by a
// signal and leave its temporary files behind; ignored, the write fails with
// "File too large" like any other. Called once at start-up.
void IgnoreFileSizeSignal();

inline constexpr int kReadErrorMessage = 830;
inline constexpr int kWriteErrorMessage = 837;

// Reads up to `size` bytes: the count read, smaller at the end of the file.
size_t GuardedRead(Services& services, File& file, void* data, size_t size);
// Writes all bytes or throws FileAbandoned after the user gave up. The
// question carries the file's FailureText as its details.
void GuardedWrite(Services& services, File& file, const void* data, size_t size);

}  // namespace orv
