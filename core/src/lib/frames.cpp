// Frames as a fixed header (type, id, head and body lengths, native byte order: both ends are this
// program) followed by the head and the body, written with one gathering send.
#include "frames.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvel {
namespace {

struct [[gnu::packed]] Header {
  std::uint8_t type;
  std::uint64_t id;
  std::uint32_t head_size;
  std::uint64_t body_size;
};

// Far beyond any real message; a larger count can only be a broken stream.
constexpr std::uint32_t kMaxHead = 1u << 20;
constexpr std::uint64_t kMaxBody = std::uint64_t{1} << 38;

// Reads `size` bytes; a descriptor sent along with any of them goes to `passed` (a second one is closed:
// a frame carries at most one).
bool read_all(int fd, char* data, std::size_t size, PassedFd* passed = nullptr) {
  while (size > 0) {
    iovec part{data, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n >= 0 && c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t k = 0; k < count; ++k) {
        int got = -1;
        std::memcpy(&got, CMSG_DATA(c) + k * sizeof(int), sizeof got);
        if (passed && passed->get() < 0)
          *passed = PassedFd(got);
        else
          ::close(got);
      }
    }
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

PassedFd& PassedFd::operator=(PassedFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

PassedFd::~PassedFd() {
  if (fd_ >= 0) ::close(fd_);
}

bool write_frame(int fd, FrameType type, std::uint64_t id, std::string_view head, std::string_view body, int pass_fd) {
  Header h{static_cast<std::uint8_t>(type), id, static_cast<std::uint32_t>(head.size()), body.size()};
  iovec parts[3] = {
      {&h, sizeof h}, {const_cast<char*>(head.data()), head.size()}, {const_cast<char*>(body.data()), body.size()}};
  iovec* next = parts;
  int left = 3;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  while (left > 0) {
    msghdr msg{};
    msg.msg_iov = next;
    msg.msg_iovlen = static_cast<std::size_t>(left);
    // The descriptor rides on the frame's first bytes, so the reader has it once it has the header.
    if (pass_fd >= 0 && next == parts && next->iov_len == sizeof h) {
      std::memset(control, 0, sizeof control);
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &pass_fd, sizeof pass_fd);
    }
    // No SIGPIPE when the other process is gone: the caller hears of it from the result.
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    while (left > 0 && static_cast<std::size_t>(n) >= next->iov_len) {
      n -= static_cast<ssize_t>(next->iov_len);
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + n;
      next->iov_len -= static_cast<std::size_t>(n);
    }
  }
  return true;
}

std::optional<Frame> read_frame(int fd) {
  Header h{};
  PassedFd passed;
  if (!read_all(fd, reinterpret_cast<char*>(&h), sizeof h, &passed)) return std::nullopt;
  if (h.type < 1 || h.type > static_cast<std::uint8_t>(FrameType::progress) || h.head_size > kMaxHead ||
      h.body_size > kMaxBody)
    return std::nullopt;
  Frame f;
  f.fd = std::move(passed);
  f.type = static_cast<FrameType>(h.type);
  f.id = h.id;
  f.head.resize(h.head_size);
  f.body.resize(h.body_size);
  if (!read_all(fd, f.head.data(), f.head.size()) || !read_all(fd, f.body.data(), f.body.size())) return std::nullopt;
  return f;
}

}  // namespace korvel
