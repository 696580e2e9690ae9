#include "shell/guarded_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace orv {

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File File::Open(const std::string& path, FileMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::kRead: flags |= O_RDONLY; break;
    case FileMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case FileMode::kReadWrite: flags |= O_RDWR; break;
  }
  return Adopt(::open(path.c_str(), flags, 0666));
}

File File::Adopt(int fd) {
  File f;
  f.fd_ = fd;
  return f;
}

int64_t File::Read(void* data, size_t size) {
  if (fd_ < 0) return -1;
  FileFaults& faults = InjectedFileFaults();
  if (faults.failedReads > 0) {
    --faults.failedReads;
    return -1;
  }
  auto* p = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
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
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t File::Tell() const { return fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR); }

bool File::Seek(int64_t position) { return fd_ >= 0 && ::lseek(fd_, position, SEEK_SET) == position; }

bool File::Close() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

FileReplacement::FileReplacement(const std::string& target) : target_(target) {
  if (char* resolved = ::realpath(target.c_str(), nullptr)) {
    target_ = resolved;
    std::free(resolved);
  }
  const std::filesystem::path t(target_);
  std::string dir = t.parent_path().string();
  if (dir.empty()) dir = ".";
  std::string pattern = dir + "/." + t.filename().string() + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  tempPath_ = pattern;
  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    (void)::fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
  }
  file_ = File::Adopt(fd);
}

FileReplacement::~FileReplacement() {
  file_.Close();
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

bool FileReplacement::Commit() {
  if (!file_.IsOpen()) return false;
  bool ok = ::fsync(file_.Descriptor()) == 0;
  ok = file_.Close() && ok;
  ok = ok && ::rename(tempPath_.c_str(), target_.c_str()) == 0;
  if (!ok) return false;  // the destructor removes the temporary file
  tempPath_.clear();
  const std::string dir = std::filesystem::path(target_).parent_path().string();
  const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)::fsync(dirFd);  // makes the rename itself durable where the file system can
    ::close(dirFd);
  }
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
  FileReplacement out(path);
  if (!out.IsOpen()) return false;
  if (out.Output().Write(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) return false;
  return out.Commit();
}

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
    const Answer a = ShowMessage(services, 0, kWriteErrorMessage, {Buttons::kYesNo, Icon::kHand, false});
    if (a != Answer::kYes) throw FileAbandoned(-1);
  }
}

}  // namespace orv
