// The loopback host's channels with its pages: the exchange's answer, calls taken once each, sealed answers and events.
#include "page_channels.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

#include "json.h"
#include "random_hex.h"

namespace korvel {

namespace {

// Hex of any other length or with a bad digit throws here, so a key is never built from a part of
// a ticket.
channel::Key key_of_hex(std::string_view hex) {
  const auto raw = channel::bytes_of_hex(hex, 32);
  if (!raw) throw std::invalid_argument("a ticket is 64 hex digits");
  channel::Key key{};
  std::copy(raw->begin(), raw->end(), key.begin());
  return key;
}

// Checks the form only: 65 bytes as 130 digits, led by the 04 of an uncompressed point. It does
// not check that the point lies on the curve.
bool is_public_point(std::string_view hex) {
  return hex.size() == 130 && hex.substr(0, 2) == "04" && channel::bytes_of_hex(hex, 65).has_value();
}

std::string base64(std::string_view bytes) {
  // Every 3 bytes begun give 4 characters, and EVP_EncodeBlock also writes a closing NUL: 4 bytes
  // need 8 characters and 1 more. The resize below drops that NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

bool is_page_identity(std::string_view text) { return channel::bytes_of_hex(text, 16).has_value(); }

std::optional<std::uint64_t> call_number(std::string_view text) {
  constexpr std::uint64_t kMost = (std::uint64_t(1) << 53) - 1;
  // Sixteen digits are enough for 2^53 - 1 and cannot overflow 64 bits in the loop. Refusing a
  // leading zero also refuses 0 and leaves each number one spelling.
  if (text.empty() || text.size() > 16 || text[0] == '0') return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > kMost) return std::nullopt;
  return n;
}

PageChannels::PageChannels(std::string_view ticket, std::string run, ChannelLimits limits)
    : hello_key_(channel::hello_key(key_of_hex(ticket))),
      ticket_(key_of_hex(ticket)),
      run_(std::move(run)),
      limits_(limits) {}

// The tag covers the public key, so a tag seen with one key does not pass for another. Needs no
// lock: the key it reads is const.
bool PageChannels::hello_is_ticketed(std::string_view page_public, std::string_view tag) const {
  std::string message = "hello ";
  message.append(page_public);
  return is_public_point(page_public) && channel::tag_matches(hello_key_, message, tag);
}

// All key work is done before the lock is taken, which then covers only the insertion. The
// transcript ties the keys and the confirm tag to the address, the run, the channel and both
// public keys.
Result<std::string> PageChannels::hello(std::string_view page_public, std::string_view tag, std::string_view address,
                                        std::string_view page) {
  if (!hello_is_ticketed(page_public, tag)) return fail("missing or wrong token");
  if (!is_page_identity(page)) return fail(kBadHelloPage);
  auto mine = channel::ExchangeKey::fresh();
  if (!mine) return std::move(mine).take_error();
  auto shared = mine->shared_with(page_public);
  if (!shared) return std::move(shared).take_error();
  const std::string id = random_hex(16);
  const std::string host_public = mine->public_hex();
  const std::string text = channel::transcript(address, run_, id, page_public, host_public);
  auto keys = std::make_shared<const channel::Keys>(channel::derive_keys(*shared, ticket_, text));
  const std::string confirm = channel::tag_hex(keys->confirm, text);
  {
    std::lock_guard lock(mu_);
    Channel c;
    c.keys = std::move(keys);
    c.page = std::string(page);
    c.taken.assign(static_cast<std::size_t>(limits_.window), false);
    // A counter stands in for a clock: a larger value means used later. It changes only with the
    // lock held.
    c.last_use = ++tick_;
    channels_.emplace(id, std::move(c));
    prune(true, id);
  }
  return "{\"run\":" + json_quote(run_) + ",\"channel\":" + json_quote(id) + ",\"key\":" + json_quote(host_public) +
         ",\"confirm\":" + json_quote(confirm) + "}";
}

bool PageChannels::fresh(const Channel& c, std::uint64_t number) const {
  if (number > c.highest) return true;
  // With a window of 4096 and a highest of 5000, 904 is refused (4096 below) and 905 may still be
  // taken. The subtraction cannot wrap, as larger numbers returned above.
  if (c.highest - number >= limits_.window) return false;
  return !c.taken[static_cast<std::size_t>(number % limits_.window)];
}

void PageChannels::take(Channel& c, std::uint64_t number) {
  if (number > c.highest) {
    // the numbers the window moves past are free again in their remainders
    if (number - c.highest >= limits_.window) {
      std::fill(c.taken.begin(), c.taken.end(), false);
    } else {
      // Clears the skipped numbers too. After 1 and 4096 were taken, taking 4098 must free
      // remainder 1, or 4097 would look taken because of 1.
      for (std::uint64_t n = c.highest + 1; n <= number; ++n)
        c.taken[static_cast<std::size_t>(n % limits_.window)] = false;
    }
    c.highest = number;
  }
  c.taken[static_cast<std::size_t>(number % limits_.window)] = true;
}

void PageChannels::prune(bool waiting, const std::string& keep) {
  const std::size_t limit = waiting ? limits_.waiting : limits_.open;
  for (;;) {
    std::size_t count = 0;
    auto oldest = channels_.end();
    for (auto it = channels_.begin(); it != channels_.end(); ++it) {
      // Passes over the other group: waiting channels and called ones are counted and dropped
      // apart.
      if (it->second.called == waiting) continue;
      ++count;
      // The kept channel counts towards the limit but is never a candidate, so callers may pass a
      // reference to its own key in the map.
      if (it->first != keep && (oldest == channels_.end() || it->second.last_use < oldest->second.last_use))
        oldest = it;
    }
    if (count <= limit || oldest == channels_.end()) return;
    channels_.erase(oldest);
  }
}

bool PageChannels::head_is_good(std::string_view channel_id, std::string_view number_text, std::string_view tag) const {
  const auto number = call_number(number_text);
  if (!number) return false;
  std::shared_ptr<const channel::Keys> keys;
  {
    std::lock_guard lock(mu_);
    const auto it = channels_.find(channel_id);
    if (it == channels_.end() || !fresh(it->second, *number)) return false;
    // Sharing the keys lets the tag be checked after the lock is released, even if the channel is
    // dropped meanwhile.
    keys = it->second.keys;
  }
  return channel::tag_matches(keys->head, "call " + std::to_string(*number), tag);
}

// The number is checked twice, before and after the body is opened, and marked as taken only the
// second time.
std::optional<OpenedCall> PageChannels::open(std::string_view channel_id, std::string_view number_text,
                                             std::string sealed) {
  const auto number = call_number(number_text);
  if (!number) return std::nullopt;
  OpenedCall call;
  {
    std::lock_guard lock(mu_);
    const auto it = channels_.find(channel_id);
    if (it == channels_.end() || !fresh(it->second, *number)) return std::nullopt;
    call.keys = it->second.keys;
    call.page = it->second.page;
  }
  // opened outside the lock: a large body must not hold up the other pages' calls
  if (!channel::open_in_place(call.keys->call, *number, 0, sealed)) return std::nullopt;
  {
    std::lock_guard lock(mu_);
    const auto it = channels_.find(channel_id);
    // gone meanwhile, or the same call opened twice at once: only the first is taken
    if (it == channels_.end() || !fresh(it->second, *number)) return std::nullopt;
    take(it->second, *number);
    it->second.last_use = ++tick_;
    // The first call moves the channel from the waiting group to the open one, which may now be
    // over its limit.
    if (!it->second.called) {
      it->second.called = true;
      prune(false, it->first);
    }
  }
  // Only the first newline divides: "/ipc/x\na\nb" gives the path "/ipc/x" and the body "a\nb".
  // Text without a newline gives no call, though its number is spent by now.
  const std::size_t end = sealed.find('\n');
  if (end == std::string::npos) return std::nullopt;
  call.channel = std::string(channel_id);
  call.number = *number;
  call.path = sealed.substr(0, end);
  sealed.erase(0, end + 1);
  call.body = std::move(sealed);
  return call;
}

std::size_t PageChannels::size() const {
  std::lock_guard lock(mu_);
  return channels_.size();
}

std::string seal_answer(const OpenedCall& call, int status, std::string_view type, std::string_view body) {
  // The status and type go inside the seal, as in "200 text/plain\n" before the body.
  const std::string head = std::to_string(status) + " " + std::string(type) + "\n";
  return channel::seal(call.keys->answer, call.number, 0, {head, body});
}

std::string EventRecords::next(std::string_view text) {
  // The part goes up with every record, so records under one call number are sealed apart and in
  // order. Nothing guards the count: calls on one object must not overlap. EVP_EncodeBlock adds no
  // line breaks, so the record stays on one data line.
  return "data: " + base64(channel::seal(keys_->event, number_, part_++, {text})) + "\n\n";
}

}  // namespace korvel
