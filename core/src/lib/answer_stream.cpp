// The loopback host's answers on their way out: the request read is replayed to the HTTP library, and the answer
// goes to the socket, from the answer's file where it lies there, without ever waiting on a stopped reader for
// longer than the limit allows.
#include "answer_stream.h"

#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace korvel {

AnswerStream::AnswerStream(int fd, std::deque<std::string> parts, std::string ip, int port, std::string local_ip,
                           int local_port, std::chrono::milliseconds timeout, UnclockedWaits* unclocked)
    : fd_(fd),
      parts_(std::move(parts)),
      ip_(std::move(ip)),
      port_(port),
      local_ip_(std::move(local_ip)),
      local_port_(local_port),
      timeout_ms_(static_cast<int>(timeout.count())),
      unclocked_(unclocked) {}

ssize_t AnswerStream::read(char* ptr, size_t size) {
  while (!parts_.empty() && pos_ == parts_.front().size()) next_part();
  if (parts_.empty()) return 0;
  const std::string& part = parts_.front();
  const size_t n = std::min(size, part.size() - pos_);
  std::memcpy(ptr, part.data() + pos_, n);
  pos_ += n;
  if (pos_ == part.size()) next_part();
  return static_cast<ssize_t>(n);
}

ssize_t AnswerStream::write(const char* ptr, size_t size) {
  const ssize_t from_file = send_from_file(ptr, size);
  if (from_file < 0) return -1;
  const auto skip = static_cast<size_t>(from_file);
  const size_t rest = size - skip;
  const ssize_t put =
      put_all(rest, [&](size_t done) { return ::send(fd_, ptr + skip + done, rest - done, MSG_NOSIGNAL); });
  return put == static_cast<ssize_t>(rest) ? static_cast<ssize_t>(size) : -1;
}

// Puts `size` bytes, `put(done)` sending what is left after the first `done`, and waits while the
// socket is full; how many went before `put` failed (all of them when it did not), or -1 when the socket
// did not move in time.
template <class Put>
ssize_t AnswerStream::put_all(size_t size, Put put) const {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = put(done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait(POLLOUT)) return -1;
    } else {
      break;
    }
  }
  return static_cast<ssize_t>(done);
}

// Sends `ptr`..`size` from the answer's file where it lies there; how much it sent (0 when it does not
// lie there), or -1 when the socket did not move in time.
ssize_t AnswerStream::send_from_file(const char* ptr, size_t size) const {
  const auto from = reinterpret_cast<std::uintptr_t>(file_.bytes.data());
  const auto at = reinterpret_cast<std::uintptr_t>(ptr);
  if (file_.fd < 0 || size == 0 || at < from || at - from > file_.bytes.size() ||
      size > file_.bytes.size() - (at - from))
    return 0;
  off_t offset = static_cast<off_t>(at - from);
  // sendfile has no MSG_NOSIGNAL: a client gone away would end the whole host with SIGPIPE. Held back on
  // this thread meanwhile, and taken back before the thread lets it through again.
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  // Where the file cannot be sent from, or the connection broke, the rest goes from memory, which holds
  // the same bytes: the file is sent all the same, and the broken connection fails there.
  const ssize_t done = put_all(size, [&](size_t sent) { return ::sendfile(fd_, file_.fd, &offset, size - sent); });
  sigset_t pending;
  if (!sigismember(&before, SIGPIPE) && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
    const timespec now{0, 0};
    while (::sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return done;
}

bool AnswerStream::wait(short events) const {
  pollfd p{fd_, events, 0};
  const bool unclocked = unclocked_ != nullptr && unclocked_->now.fetch_add(1) < unclocked_->most;
  int n = 0;
  while ((n = ::poll(&p, 1, unclocked ? -1 : timeout_ms_)) < 0 && errno == EINTR) {
  }
  if (unclocked_ != nullptr) unclocked_->now.fetch_sub(1);
  return n > 0 && (p.revents & (events | POLLHUP)) != 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
}

}  // namespace korvel
