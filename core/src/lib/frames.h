// Length-prefixed frames between the host and its kernel worker over a local stream socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

enum class FrameType : std::uint8_t {
  hello = 1,    // worker -> host, first: id = the worker's process id, head = the protocol name
  call = 2,     // host -> worker: id = the call, head = the command name, body = the argument JSON
  reply = 3,    // worker -> host: id = the call, head = the reply kind ("j", "b" or "e"), body = the reply
  overdue = 4,  // worker -> host: id = a call whose kernel operation ignored the time limit's break,
                // head = the feature it was working on (empty: none named)
  alive = 5,    // worker -> host: nothing to say but that the process still runs
  overran = 6,  // host -> worker, just before a call frame: id = that call, head = a feature of its rebuild that
                // ran past the time limit in an ended worker, to fail instead of running (one frame each)
  working = 7,  // worker -> host: id = a call, head = the feature its rebuild works on from now (empty: none), so
                // the host knows what a worker that dies was doing
  crashed = 8,  // the last type: host -> worker, just before a call frame, as `overran`: a feature that was running
                // when a worker stopped, to fail instead of running
};

struct Frame {
  FrameType type = FrameType::hello;
  std::uint64_t id = 0;
  std::string head;
  std::string body;
};

inline constexpr std::string_view kWorkerProtocol = "korvel-kernel-worker/4";

// Writes one whole frame; false once the peer is gone. Callers serialise the writers of one socket.
bool write_frame(int fd, FrameType type, std::uint64_t id, std::string_view head, std::string_view body);

// Reads one whole frame; nullopt at the end of the stream, on a read error or on a malformed frame.
std::optional<Frame> read_frame(int fd);

}  // namespace korvel
