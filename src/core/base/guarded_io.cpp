#include "base/guarded_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/file_kind.h"

namespace orv {

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), error_(other.error_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    error_ = other.error_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File File::Open(const std::string& path, FileMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::kRead:
      flags |= O_RDONLY;
      break;
    case FileMode::kCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case FileMode::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  const int error = fd < 0 ? errno : 0;
  File f = Adopt(fd, path);
  f.error_ = error;
  return f;
}

File File::Adopt(int fd, std::string path) {
  File f;
  f.fd_ = fd;
  f.path_ = std::move(path);
  return f;
}

std::string FileFailureText(const std::string& path, const std::string& reason) {
  return path.empty() ? reason : path + ": " + reason;
}

std::string File::FailureText() const {
  return error_ == 0 ? std::string() : FileFailureText(path_, std::strerror(error_));
}

int64_t File::Read(void* data, size_t size) {
  if (fd_ < 0) return -1;
  FileFaults& faults = InjectedFileFaults();
  if (faults.failedReads > 0) {
    --faults.failedReads;
    error_ = EIO;
    return -1;
  }
  auto* p = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t File::Write(const void* data, size_t size) {
  if (fd_ < 0) return -1;
  FileFaults& faults = InjectedFileFaults();
  if (faults.shortWrites > 0 && faults.writesBeforeFault > 0) {
    --faults.writesBeforeFault;
  } else if (faults.shortWrites > 0) {
    --faults.shortWrites;
    size /= 2;  // what a full disk does: part of the record lands
    error_ = ENOSPC;
    if (size == 0) return 0;
    const ssize_t n = ::write(fd_, data, size);
    return n < 0 ? -1 : static_cast<int64_t>(n);
  }
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) {
      error_ = ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t File::Tell() const { return fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR); }

bool File::Seek(int64_t position) { return fd_ >= 0 && ::lseek(fd_, position, SEEK_SET) == position; }

bool File::Close() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  if (!ok) error_ = errno;
  fd_ = -1;
  return ok;
}

FileReplacement::FileReplacement(const std::string& target) : named_(target), target_(target) {
  // Renaming over a pipe or a device would take it away; writing into it is
  // no saving either.
  if (const std::string refused = NotARegularFileReason(target); !refused.empty()) {
    Fail(refused);
    return;
  }
  if (char* resolved = ::realpath(target.c_str(), nullptr)) {
    target_ = resolved;
    std::free(resolved);
  }
  const std::filesystem::path t(target_);
  std::string dir = t.parent_path().string();
  if (dir.empty()) dir = ".";
  std::string pattern = dir + "/." + t.filename().string() + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    Fail(std::strerror(errno));
    return;
  }
  tempPath_ = pattern;
  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    (void)::fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
  }
  file_ = File::Adopt(fd, named_);
}

FileReplacement::~FileReplacement() {
  file_.Close();
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void FileReplacement::Fail(const std::string& reason) { failure_ = FileFailureText(named_, reason); }

std::string FileReplacement::FailureText() const { return failure_.empty() ? file_.FailureText() : failure_; }

bool FileReplacement::Commit() {
  if (!file_.IsOpen()) return false;
  // Each failure returns with the temporary file still there for the
  // destructor to remove.
  if (::fsync(file_.Descriptor()) != 0) {
    Fail(std::strerror(errno));
    file_.Close();
    return false;
  }
  if (!file_.Close()) {
    Fail(std::strerror(file_.Error()));
    return false;
  }
  // Something that came to stand at the path while the file was written is
  // refused as it would have been at the start.
  if (const std::string refused = NotARegularFileReason(target_); !refused.empty()) {
    Fail(refused);
    return false;
  }
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    Fail(std::strerror(errno));
    return false;
  }
  tempPath_.clear();
  const std::string dir = std::filesystem::path(target_).parent_path().string();
  const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)::fsync(dirFd);  // makes the rename itself durable where the file system can
    ::close(dirFd);
  }
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* failure) {
  FileReplacement out(path);
  const bool ok = out.IsOpen() &&
                  out.Output().Write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size()) &&
                  out.Commit();
  if (!ok && failure) *failure = out.FailureText();
  return ok;
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

FileFaults& InjectedFileFaults() {
  static FileFaults faults;
  return faults;
}

size_t GuardedRead(Services& services, File& file, void* data, size_t size) {
  const int64_t n = file.Read(data, size);
  if (n < 0) {
    ShowMessage(services, 0, kReadErrorMessage, {Buttons::kOk, Icon::kHand, false});
    throw FileAbandoned(-1);
  }
  return static_cast<size_t>(n);
}

void GuardedWrite(Services& services, File& file, const void* data, size_t size) {
  for (;;) {
    const int64_t start = file.Tell();
    const int64_t n = file.Write(data, size);
    if (n >= 0 && static_cast<size_t>(n) == size) return;
    // Back to where this write began, so that a retry leaves no partial record.
    if (start >= 0) file.Seek(start);
    const Answer a = ShowMessage(services, 0, kWriteErrorMessage, {Buttons::kYesNo, Icon::kHand, false},
                                 file.FailureText());
    if (a != Answer::kYes) throw FileAbandoned(-1);
  }
}

}  // namespace orv
