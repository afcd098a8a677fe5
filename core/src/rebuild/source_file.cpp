// Opening the files a document names: regular files only, never blocking, with their modification time.
#include "rebuild/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvel {
namespace {

Err system_error(const std::string& path, int err) { return fail(path + ": " + std::strerror(err)); }

// Folders get the system's own word; FIFOs, sockets and devices one of ours.
std::optional<Err> not_regular(const std::string& path, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return system_error(path, EISDIR);
  return fail(path + ": not a regular file");
}

}  // namespace

Result<SourceFile> SourceFile::open(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail(path + ": the path holds a NUL character");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return system_error(path, errno);
  if (auto refused = not_regular(path, st)) return *refused;
  // Non-blocking, so a FIFO swapped in after the check cannot stall the open; checked again below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return system_error(path, errno);
  SourceFile file(path, fd, {});
  if (::fstat(fd, &st) != 0) return system_error(path, errno);
  if (auto refused = not_regular(path, st)) return *refused;
  file.mtime_ = {static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
  return file;
}

SourceFile::SourceFile(SourceFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), mtime_(other.mtime_) {}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    mtime_ = other.mtime_;
  }
  return *this;
}

SourceFile::~SourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::string> SourceFile::read_all() const {
  std::string text;
  char buf[1 << 16];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd_, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error(path_, errno);
    }
    if (n == 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
}

std::string SourceFile::descriptor_path() const {
  // Without /proc the path itself is the only name left; it was checked a moment ago.
  std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd_);
  return ::access(by_descriptor.c_str(), F_OK) == 0 ? by_descriptor : path_;
}

}  // namespace korvel
