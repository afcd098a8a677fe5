// The loopback host's channels with its pages: each made by an exchange that a holder of the run's ticket asked
// for, each call on it taken once, and every answer and event record sealed for that channel alone. Nothing of it
// outlives the run: the keys live in this process's memory only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel_crypto.h"
#include "common/result.h"

namespace korvel {

struct ChannelLimits {
  // Channels whose page has not called on them yet: a new one pushes out the oldest of these, never one in use.
  std::size_t waiting = 64;
  // Channels pages call on (one per open page): past this, the one unused longest goes.
  std::size_t open = 64;
  // How far below the highest number a channel has taken a call may be and still be taken, once.
  std::uint64_t window = 4096;
};

// A call opened: what it asks (the path and body of the page's request) and what seals the answers to it.
struct OpenedCall {
  std::shared_ptr<const channel::Keys> keys;
  std::string channel;
  // The page that made the channel, as its hello named it: the page's identity for its dialogs and events, the same
  // on every channel the page makes with this run, so a question asked on one is answered on the next.
  std::string page;
  std::uint64_t number = 0;
  // "/ipc/<command>", "/ipc-dialog" or "/ipc-events".
  std::string path;
  std::string body;
};

class PageChannels {
 public:
  // `ticket`: the run's ticket, 64 hex digits (anything else throws); `run`: the run's identity.
  PageChannels(std::string_view ticket, std::string run, ChannelLimits limits = {});

  const std::string& run() const { return run_; }

  // Whether a hello's tag shows it comes from a holder of the ticket, for its own public key.
  bool hello_is_ticketed(std::string_view page_public, std::string_view tag) const;
  // The answer to a holder of the ticket whose hello reached this host's socket at `address` ("127.A.B.C:PORT") for
  // the page `page`: {"run", "channel", "key", "confirm"} as JSON. Refused for a hello without the tag, with a key
  // that is no point on the curve, or naming no page.
  Result<std::string> hello(std::string_view page_public, std::string_view tag, std::string_view address,
                            std::string_view page);

  // Whether a call's head names a channel of this run, a number that channel has not taken and that is still in
  // its window, and the tag of that number: judged before any byte of the body is read.
  bool head_is_good(std::string_view channel, std::string_view number, std::string_view tag) const;

  // The call in `sealed`, opened; nothing when its channel is gone, its number is not good, the body does not
  // open, or the number was taken meanwhile. A body that does not open takes no number.
  std::optional<OpenedCall> open(std::string_view channel, std::string_view number, std::string sealed);

  // The channels held, waiting or in use.
  std::size_t size() const;

 private:
  struct Channel {
    std::shared_ptr<const channel::Keys> keys;
    std::string page;
    bool called = false;
    std::uint64_t highest = 0;
    // Whether each number of the window (highest - window, highest] was taken, by its remainder.
    std::vector<bool> taken;
    std::uint64_t last_use = 0;
  };

  // A number this channel has not taken and may still take; with `mu_` held.
  bool fresh(const Channel& c, std::uint64_t number) const;
  void take(Channel& c, std::uint64_t number);
  // Drops channels beyond the limits, the oldest waiting or least used open one first, never `keep`.
  void prune(bool waiting, const std::string& keep);

  const channel::Key hello_key_;
  const channel::Key ticket_;
  const std::string run_;
  const ChannelLimits limits_;
  mutable std::mutex mu_;
  std::map<std::string, Channel, std::less<>> channels_;
  std::uint64_t tick_ = 0;
};

// Whether `text` names a page: 32 lower-case hex digits, which a page draws once for its life. It is no key (the
// ticket alone admits a request): it only tells one page's dialogs and events from another's.
bool is_page_identity(std::string_view text);
// What a hello that names no page, or names it badly, is told.
inline constexpr const char* kBadHelloPage = "bad request: a hello names its page by 32 hex digits";

// The call number a head names: decimal digits from 1 up to 2^53 - 1 (what the page counts to exactly), no sign and
// no leading zero; nothing for any other text.
std::optional<std::uint64_t> call_number(std::string_view text);

// The sealed answer to `call`: its status, its content type and its body.
std::string seal_answer(const OpenedCall& call, int status, std::string_view type, std::string_view body);

// The records of the event stream `call` opened, one "data: BASE64\n\n" each, sealed in order; the first is empty
// and shows the page that the stream is the host's.
class EventRecords {
 public:
  explicit EventRecords(const OpenedCall& call) : keys_(call.keys), number_(call.number) {}
  std::string next(std::string_view text);

 private:
  std::shared_ptr<const channel::Keys> keys_;
  std::uint64_t number_;
  std::uint32_t part_ = 0;
};

}  // namespace korvel
