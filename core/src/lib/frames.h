// Length-prefixed frames between the host and its kernel worker over a local stream socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korvel {

enum class FrameType : std::uint8_t {
  hello = 1,      // worker -> host, first: id = the worker's process id, head = the protocol name
  call = 2,       // host -> worker: id = the call, head = the command name, body = the argument JSON
  reply = 3,      // worker -> host: id = the call, head = the reply kind ("j", "b", "e", or "m": bytes in the memory
                  // file sent along), body = the reply
  overdue = 4,    // worker -> host: id = a call whose kernel operation ignored the time limit's break,
                  // head = the feature it was working on (empty: none named)
  alive = 5,      // worker -> host: nothing to say but that the process still runs
  overran = 6,    // host -> worker, just before a call frame: id = that call, head = a feature of its rebuild that
                  // ran past the time limit in an ended worker, to fail instead of running (one frame each)
  working = 7,    // worker -> host: id = a call, head = the feature its rebuild works on from now (empty: none), so
                  // the host knows what a worker that dies was doing
  crashed = 8,    // host -> worker, just before a call frame, as `overran`: a feature that was running when a worker
                  // stopped, to fail instead of running
  leaving = 9,    // worker -> host: it takes no new call from now on and ends once its calls are answered (it ran out
                  // of memory); id 0
  declined = 10,  // worker -> host, id = a call it did not take because it is leaving, to be sent to the next worker
  progress = 11,  // the last type: worker -> host, id = a call, head = the step it takes now ("rebuilding",
                  // "writing"), body = what the page is told of it (a JSON object)
};

// A descriptor that came with a frame, closed with it unless taken.
class PassedFd {
 public:
  PassedFd() = default;
  explicit PassedFd(int fd) : fd_(fd) {}
  PassedFd(PassedFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  PassedFd& operator=(PassedFd&& o) noexcept;
  PassedFd(const PassedFd&) = delete;
  PassedFd& operator=(const PassedFd&) = delete;
  ~PassedFd();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

struct Frame {
  FrameType type = FrameType::hello;
  std::uint64_t id = 0;
  std::string head;
  std::string body;
  PassedFd fd;  // at most one descriptor sent along (a large reply's memory)
};

inline constexpr std::string_view kWorkerProtocol = "korvel-kernel-worker/6";

// Writes one whole frame, with `pass_fd` (when not -1) sent along; false once the peer is gone. Callers
// serialise the writers of one socket.
bool write_frame(int fd, FrameType type, std::uint64_t id, std::string_view head, std::string_view body,
                 int pass_fd = -1);

// Reads one whole frame; nullopt at the end of the stream, on a read error or on a malformed frame. A
// descriptor sent along arrives close-on-exec.
std::optional<Frame> read_frame(int fd);

}  // namespace korvel
