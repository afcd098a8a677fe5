// Part files sent in pieces ahead of their save.
#include "save_uploads.h"

#include <sodium.h>

#include "file_commands.h"
#include "random_hex.h"

namespace korvel {

// Gathers a file in memory under a random name: pieces are appended strictly in order, a save
// shares the text, and ending the upload frees its slot. One mutex guards the map, and this helper
// expects its caller to hold it. Idle uploads go only when begin, add or bytes is next called, as
// no timer runs.
void SaveUploads::drop_idle(Clock::time_point now) {
  std::erase_if(uploads_, [now](const auto& u) { return now - u.second.touched > kIdleLimit; });
}

Result<std::string> SaveUploads::begin(Clock::time_point now) {
  if (sodium_init() < 0) return fail("the random source could not be opened");
  std::lock_guard lock(mu_);
  drop_idle(now);
  if (uploads_.size() >= kMostAtOnce) return fail("too many saves at once; wait for one to finish");
  std::string name = random_hex(16);
  // The time is set at once, as a default one would look long idle.
  uploads_[name].touched = now;
  return name;
}

Result<void> SaveUploads::add(std::string_view id, std::size_t index, std::string_view piece, Clock::time_point now) {
  std::lock_guard lock(mu_);
  drop_idle(now);
  auto it = uploads_.find(id);
  if (it == uploads_.end()) return fail("no such upload; the save must begin again");
  Upload& u = it->second;
  if (index != u.pieces)
    return fail("piece " + std::to_string(index) + " came where piece " + std::to_string(u.pieces) + " was due");
  // The stored size never exceeds the limit, so the subtraction cannot wrap: with a limit of 10
  // and 8 held, a piece of 3 is refused.
  if (piece.size() > most_bytes_ - u.bytes->size()) {
    uploads_.erase(it);
    return fail("the part file is larger than the " + std::string(kLoadTextLimit.text));
  }
  // a save in progress holds the bytes it writes: the next piece goes into a copy of its own
  if (u.bytes.use_count() > 1) u.bytes = std::make_shared<std::string>(*u.bytes);
  u.bytes->append(piece);
  ++u.pieces;
  u.touched = now;
  return {};
}

std::shared_ptr<const std::string> SaveUploads::bytes(std::string_view id, Clock::time_point now) {
  std::lock_guard lock(mu_);
  drop_idle(now);
  auto it = uploads_.find(id);
  if (it == uploads_.end()) return nullptr;
  it->second.touched = now;
  // Shared ownership keeps the text alive for the caller even after end erases the upload.
  return it->second.bytes;
}

void SaveUploads::end(std::string_view id) {
  std::lock_guard lock(mu_);
  if (auto it = uploads_.find(id); it != uploads_.end()) uploads_.erase(it);
}

std::size_t SaveUploads::open() const {
  std::lock_guard lock(mu_);
  return uploads_.size();
}

}  // namespace korvel
