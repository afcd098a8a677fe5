// Stamps of files on disk, and saves that replace a file only while it is what the document knew.
#include "file_stamp.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/path_text.h"
#include "file_commands.h"

namespace korvel {

// Turns a file's status into a text stamp, and lets a save go through when the version it replaces
// still has the expected stamp or holds the expected bytes. The stamp joins device, inode, size
// and modification time, none of which a rename changes, so a version moved aside during a save
// can still be compared with one stamped earlier. save_text_checked hands that judgement as a
// callback to write_file_atomic, which runs it on the version taken out of the target's place. The
// other functions name a path by file, by resolved name or by folder entry.
std::string file_stamp_of(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// A missing file is a success with an empty optional; other failures of stat, such as a path
// through a non-folder, are errors.
Result<std::optional<std::string>> file_stamp(const std::string& path) {
  if (is_invalid_path_text(path)) return fail(std::string(kInvalidPathText));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(path + ": " + os_error_text(errno));
  }
  return std::optional<std::string>(file_stamp_of(st));
}

// The file need not exist: the part of the path that does has its symlinks resolved, and the rest
// is tidied as text.
Result<std::string> canonical_path(const std::string& path) {
  if (is_invalid_path_text(path) || path.empty()) return fail(std::string(kInvalidPathText));
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  if (ec) return fail(path + ": " + os_error_text(ec.value()));
  return canonical.string();
}

// Hard links and symlinks to one file give the same answer. Where no file stands yet the resolved
// name serves instead, and the prefixes keep the two kinds from ever comparing equal.
Result<std::string> file_identity(const std::string& path) {
  if (is_invalid_path_text(path) || path.empty()) return fail(std::string(kInvalidPathText));
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return "file:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  if (errno != ENOENT && errno != ENOTDIR) return fail(path + ": " + os_error_text(errno));
  auto name = canonical_path(path);
  if (!name) return name;
  return "name:" + *name;
}

// Unlike file_identity, this tells two hard links of one file apart, since it joins the folder's
// device and inode with the name in it.
Result<std::string> file_entry(const std::string& path) {
  if (is_invalid_path_text(path) || path.empty()) return fail(std::string(kInvalidPathText));
  int err = 0;
  const std::string target = save_target(path, err);
  if (target.empty()) return fail(path + ": " + os_error_text(err));
  const std::filesystem::path at(target);
  const std::filesystem::path folder = at.has_parent_path() ? at.parent_path() : std::filesystem::path(".");
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return fail(path + ": " + os_error_text(errno));
  return "entry:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + at.filename().string();
}

namespace {

// Whether the file judged (of status `judged`, at `path`) holds bytes of the SHA-256 `sha256` (lower-case hex).
// Read in pieces: a large document costs no second copy in memory.
bool holds_digest(const std::string& path, const struct stat& judged, const std::string& sha256) {
  if (!S_ISREG(judged.st_mode) || sodium_init() < 0) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The name is opened anew, so the descriptor must prove to be the judged file before its bytes
  // count.
  bool read_whole = ::fstat(fd, &st) == 0 && st.st_dev == judged.st_dev && st.st_ino == judged.st_ino;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::string piece(std::size_t(1) << 16, '\0');
  while (read_whole) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      read_whole = false;
    else
      crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(piece.data()), std::size_t(got));
  }
  ::close(fd);
  if (!read_whole) return false;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return sha256 == hex;
}

}  // namespace

Result<CheckedSave> save_text_checked(const std::string& path, std::string_view text,
                                      const std::optional<std::string>& expect, const SaveChecks& checks) {
  ReplaceCheck check;
  check.before_replace = checks.before_replace;
  check.after_replace = checks.after_replace;
  check.renames = checks.renames;
  nlink_t other_names = 0;
  check.accepts = [&](const std::string& replaced_at, const struct stat& replaced) {
    // the version replaced has just lost the target's name; the rest are other names of it
    const nlink_t others = S_ISREG(replaced.st_mode) && replaced.st_nlink > 1 ? replaced.st_nlink - 1 : 0;
    // The stamp is compared first, so the file is read and hashed only when its stamp differs.
    const bool expected = !expect || file_stamp_of(replaced) == *expect ||
                          (checks.sent_sha256 && holds_digest(replaced_at, replaced, *checks.sent_sha256));
    if (!expected) return false;
    // A link count of 3 leaves 2 other names, which would keep the old bytes; without split_links
    // the save is refused and reports that 2.
    if (others > 0 && !checks.split_links) {
      other_names = others;
      return false;
    }
    return true;
  };
  auto wrote = write_file_atomic(path, text, &check);
  if (!wrote) return std::move(wrote).take_error();
  if (check.kept) {
    CheckedSave kept;
    if (check.found) kept.found = file_stamp_of(*check.found);
    kept.other_names = other_names;
    return kept;
  }
  // This stamp was taken before the rename, yet still matches the file at the target until
  // something changes it.
  return CheckedSave{true, file_stamp_of(check.written), std::nullopt, 0};
}

}  // namespace korvel
