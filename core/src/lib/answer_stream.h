// The stream a request is answered on: the request's bytes as the loopback host read them, and the answer's
// writes to the socket, sent straight from the answer's file where its bytes lie there.
#pragma once

#include <httplib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace korvel {

// The writes of a server's answers that wait on their reader with no clock, at most `most` at once: readers that
// stop for good hold no more than these threads (and their answers' memory), and the others keep the clock.
struct UnclockedWaits {
  std::atomic<std::size_t> now{0};
  std::size_t most = 0;
};

// Bytes of an answer that a sealed file `fd` holds as well, from its start.
struct FileBytes {
  std::string_view bytes;
  int fd = -1;
};

// One request's bytes as read by the poller, given to the library in order and freed as it reads them;
// answers go straight to the socket, each write waiting at most `timeout` for the socket to move, or, given
// `unclocked` while it has room, as long as the connection lives.
class AnswerStream final : public httplib::Stream {
 public:
  AnswerStream(int fd, std::deque<std::string> parts, std::string ip, int port, std::string local_ip, int local_port,
               std::chrono::milliseconds timeout, UnclockedWaits* unclocked);

  // Only the request read is ever read: past it the stream ends, so the library cannot wait on a client.
  bool is_readable() const override { return !parts_.empty(); }
  bool is_writable() const override { return wait(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = ip_;
    port = port_;
  }
  // The address and port of this host's own socket that the connection reached.
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = local_ip_;
    port = local_port_;
  }
  socket_t socket() const override { return fd_; }

  bool all_read() const { return parts_.empty(); }

  // From now on, what the answer writes from within `file.bytes` goes to the socket straight from `file.fd`: the
  // kernel sends the file's pages, where a copy from a fresh mapping of them first faults each page in.
  void send_from(FileBytes file) { file_ = file; }

 private:
  void next_part() {
    parts_.pop_front();
    pos_ = 0;
  }

  ssize_t send_from_file(const char* ptr, size_t size) const;
  template <class Put>
  ssize_t put_all(size_t size, Put put) const;
  bool wait(short events) const;

  int fd_;
  std::deque<std::string> parts_;
  size_t pos_ = 0;
  std::string ip_;
  int port_;
  std::string local_ip_;
  int local_port_;
  int timeout_ms_;
  UnclockedWaits* unclocked_;
  FileBytes file_;
};

}  // namespace korvel
