// Large kernel answers handed from the worker to the host as memory rather than through the socket: the
// worker writes the bytes once into an anonymous sealed file and sends its descriptor along with the reply
// frame; the host maps it, and the loopback host sends the answer to the page from the file itself. A rebuild
// bundle of a hundred megabytes would otherwise be copied through the socket in pieces and again into a
// fresh buffer.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "common/result.h"
#include "frames.h"
#include "host.h"

namespace korvel {

// Answers from this size up travel as memory; smaller ones are cheaper in the frame itself.
inline constexpr std::size_t kSharedAnswerBytes = std::size_t{1} << 20;

// The worker's side: `bytes` in a new sealed memory file (it can no longer shrink, grow or change), or an
// invalid descriptor where the system offers no such file (the caller then sends the bytes in the frame).
PassedFd share_answer(std::string_view bytes);

// The host's side: the answer in the memory file `fd`, mapped read-only, the file kept open beside the
// mapping (`HeldBytes::file`). Refused unless the file is sealed against shrinking and writing (a mapping of
// a file that shrinks faults on access, and bytes sent from a file that changes would change in flight) and
// no larger than `most` bytes.
Result<std::shared_ptr<const HeldBytes>> map_shared_answer(PassedFd fd, std::size_t most);

}  // namespace korvel
