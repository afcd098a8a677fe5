// The file commands: whole files read and written by path, saves made atomic.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/utf8.h"
#include "temp_files.h"

namespace korvel {

// Errors read "<path>: <system error text> (os error <errno>)", the path exactly as given; the number
// lets the page tell a refused write from a missing folder or a full disk without reading the words.
// The reads never wait on anything but the disk: a path that is not a regular file (a pipe, a device, a
// socket) is refused at once ("<path> is not a regular file"), and so is a file past the read's limit
// ("<path> is larger than the 512 MB a document can be"), before anything is read.
struct ReadLimit {
  std::uint64_t bytes;
  std::string_view text;  // what the limit is, after "is larger than the "
};
// A document travels to the page as one JSON string, which a page's script engine holds up to about 512 MB.
inline constexpr ReadLimit kLoadTextLimit{std::uint64_t(512) << 20, "512 MB a document can be"};
// Whole files for the page's own readers (mesh imports, the STEP check), which take far less.
inline constexpr ReadLimit kLoadBytesLimit{std::uint64_t(1) << 30, "1 GB a file read whole can be"};
Result<std::string> load_text(const std::string& path);  // refuses data that is not valid UTF-8
Result<std::string> load_bytes(const std::string& path);
Result<void> save_text(const std::string& path, std::string_view text);
// Decodes completely before touching the file: a decoding failure answers the decoder's text alone.
Result<void> save_base64(const std::string& path, std::string_view data);

// A save that replaces the target only when the version it replaces is one it accepts. The judgement is made
// on the very version the new file replaced, after the replacement: where the file system allows, the two names
// are swapped in one step, so that nothing another program puts at the target meanwhile is ever removed unseen.
struct ReplaceCheck {
  // Judges the version the new file replaced, given where that version stands now (beside the target, under a
  // name of the kept shape that no sweep of leftovers takes) and its status; false puts it back in its place. A
  // target where no file stood is always taken.
  std::function<bool(const std::string& replaced_at, const struct stat& replaced)> accepts;
  // Runs once the new file is written and flushed, just before it takes the target's place. Only tests set it:
  // they hold the replacement back there, as a slow disk would.
  std::function<void()> before_replace;
  // Runs once the new file stands at the target. Only tests set it: they write into it there, as another program
  // may the moment it appears.
  std::function<void()> after_replace;
  // Only tests set it lower: the ways taken where the file system offers less.
  Renames renames = Renames::exchange;

  // What came of it:
  bool kept = false;                 // the version found was not accepted: it stands at the target again
  std::optional<struct stat> found;  // when kept: what stands at the target now (nothing: none)
  struct stat written {};            // once written: the new file's status as this save wrote it
  bool exchanged = false;            // the names were swapped in one step (else moved aside, then placed)
};

// Writes a temporary file beside the target, flushes it to disk and puts it in the target's place, so a
// failed save leaves the old file as it was. Keeps the old file's permissions; writes through a symlink. With
// no `check`, whatever stands at the target is replaced.
Result<void> write_file_atomic(const std::string& path, std::string_view bytes, ReplaceCheck* check = nullptr);

// Strict standard Base64: the "+/" alphabet, canonical "=" padding, no white space.
Result<std::string> base64_decode(std::string_view data);

// The system's text for an errno value followed by " (os error N)".
std::string os_error_text(int err);

}  // namespace korvel
