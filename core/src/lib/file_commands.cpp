// Reading and atomically writing whole files for the page.
#include "file_commands.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/path_text.h"
#include "temp_files.h"

namespace korvel {

namespace {

Err file_error(const std::string& path, int err) { return fail(path + ": " + os_error_text(err)); }

Err invalid_path() { return fail(std::string(kInvalidPathText)); }

mode_t current_umask() {
  // The umask can only be read by setting it; the file commands run on the main thread one at a time.
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// Test hook: with KORVEL_TEST_HOLD_SAVES=1 in the process's environment, every save stops once its bytes are in
// its temporary file and flushed, says so on standard error ("korvel: save held at <temporary>") and waits there
// until the process is killed, so a test kills the host at a known point of a save instead of racing it.
void hold_save_for_test(const std::string& temporary) {
  static const bool hold = [] {
    const char* v = std::getenv("KORVEL_TEST_HOLD_SAVES");
    return v != nullptr && std::string_view(v) == "1";
  }();
  if (!hold) return;
  std::fprintf(stderr, "korvel: save held at %s\n", temporary.c_str());
  std::fflush(stderr);
  for (;;) ::pause();
}

}  // namespace

std::string os_error_text(int err) {
  // The system's words for a loop ("Too many levels of symbolic links") name no cause a user would look for.
  const std::string words =
      err == ELOOP ? "the symbolic links lead round in a loop and name no file" : std::string(std::strerror(err));
  return words + " (os error " + std::to_string(err) + ")";
}

namespace {

// The reads' own texts: both name the path as given, as the system's errors do.
Err not_regular_file(const std::string& path) { return fail(path + " is not a regular file"); }
Err larger_than(const std::string& path, std::string_view limit) {
  return fail(path + " is larger than the " + std::string(limit));
}

// Opens `path` for reading without ever waiting: a FIFO with no writer, a device or a socket would hold
// the read (and, for a FIFO, the open itself) until some other process acts. Folders get the system's word.
Result<int> open_regular(const std::string& path) {
  // Looked at first: a socket cannot be opened at all, and would get the system's puzzling word for it.
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode) && !S_ISDIR(before.st_mode))
    return not_regular_file(path);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return file_error(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return file_error(path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return file_error(path, EISDIR);
    return not_regular_file(path);
  }
  return fd;
}

// The whole of a regular file up to `limit` bytes: the size is checked before anything is allocated, and a
// file that grows while it is read (or, as some system files do, holds more than its size says) stops at
// the limit with the same text.
Result<std::string> load_within(const std::string& path, const ReadLimit& limit) {
  if (is_invalid_path_text(path)) return invalid_path();
  auto opened = open_regular(path);
  if (!opened) return std::move(opened).take_error();
  const int fd = *opened;
  struct stat st {};
  (void)::fstat(fd, &st);
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > limit.bytes) {
    ::close(fd);
    return larger_than(path, limit.text);
  }
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return file_error(path, err);
    }
    if (got == 0) break;
    if (data.size() + static_cast<size_t>(got) > limit.bytes) {
      ::close(fd);
      return larger_than(path, limit.text);
    }
    data.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  return data;
}

}  // namespace

Result<std::string> load_bytes(const std::string& path) {
  auto bytes = load_within(path, kLoadBytesLimit);
  if (bytes) adopt_if_temporary(path);
  return bytes;
}

Result<std::string> load_text(const std::string& path) {
  auto bytes = load_within(path, kLoadTextLimit);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail(path + ": stream did not contain valid UTF-8");
  adopt_if_temporary(path);
  return bytes;
}

namespace {

// The file systems that cannot swap two names in one step say so with one of these.
bool refuses_flags(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

std::optional<struct stat> status_at(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// Puts `tmp` in the place of `target` when `check` accepts what it replaces: 0, or errno's value on failure. The
// version replaced always moves to a name of the kept shape first and is judged there, so a version another
// program put at the target after any earlier look is the one judged, never one removed unseen; no sweep of
// leftovers takes a name of that shape, and this save removes it only once judged and accepted, and only while
// it still names the very file judged. A version that must stay and cannot go back (another program wrote the
// target again meanwhile) stays under that name.
int replace_checked(TempFile& tmp, const TempNames& names, const std::string& target, ReplaceCheck& check) {
  // What stands at `at` (the version taken out of the target's place), and whether it may go.
  const auto judge = [&](const std::string& at, struct stat& st) {
    if (::lstat(at.c_str(), &st) != 0) return true;  // nothing came out: nothing to keep
    return !check.accepts || check.accepts(at, st);
  };
  // The save ends without writing: what stands at the target is reported for the user to judge.
  const auto report_kept = [&] {
    check.kept = true;
    check.found = status_at(target);
    return 0;
  };
  const Renames way = check.renames;
  const bool swap = way == Renames::exchange;
  if (swap) {
    // The swap leaves the replaced version at the new file's name: that name is given the kept shape first.
    const std::string held = names.unused_kept_name();
    if (held.empty()) return errno;
    if (!tmp.move_to(held, way)) return errno;
  }
  if (check.before_replace) check.before_replace();
  // A file that lands at the target between two of the steps below sends the save round again; a few
  // rounds end any such race a person could make.
  for (int round = 0; round < 8; ++round) {
    if (swap) {
      if (tmp.exchange_with(target)) {
        check.exchanged = true;
        const std::string out = tmp.path();
        struct stat st {};
        if (judge(out, st)) {
          unlink_if_still(out, st);
          return 0;
        }
        // Back in its place, unless another program wrote the target again meanwhile: its version is then the
        // newest and stays there, and the one judged stays beside it.
        if (tmp.stands_at(target) && !tmp.exchange_with(target)) return errno;
        return report_kept();
      }
      if (errno == ENOENT) {
        if (tmp.place_at(target, way)) return 0;
        if (errno == EEXIST) continue;
        return errno;
      }
      if (!refuses_flags(errno)) return errno;
    }
    // No swap: the version at the target moves aside (the target briefly has no file), is judged there, and
    // the new file takes the empty name only while it is still empty.
    const std::string aside = names.unused_kept_name();
    if (aside.empty()) return errno;
    if (!rename_without_replacing(target, aside, way)) {
      if (errno == ENOENT) {
        if (tmp.place_at(target, way)) return 0;
        if (errno == EEXIST) continue;
      }
      return errno;
    }
    struct stat st {};
    if (!judge(aside, st)) {
      // Back in its place; a file written at the empty name meanwhile is the newer one and keeps the name, and
      // the one judged stays beside it.
      if (!rename_without_replacing(aside, target, way) && errno != EEXIST) return errno;
      return report_kept();
    }
    if (tmp.place_at(target, way)) {
      unlink_if_still(aside, st);
      return 0;
    }
    if (errno != EEXIST) {
      const int err = errno;
      rename_without_replacing(aside, target, way);
      return err;
    }
    // Another program wrote a file at the empty name: it is the newer version and stays. The one it followed
    // was judged the expected one, which this save would have replaced.
    unlink_if_still(aside, st);
    return report_kept();
  }
  return EBUSY;
}

}  // namespace

Result<void> write_file_atomic(const std::string& path, std::string_view bytes, ReplaceCheck* check) {
  if (is_invalid_path_text(path)) return invalid_path();
  // Through a symlink the link stays and its target is replaced.
  int link_err = 0;
  const std::string target = save_target(path, link_err);
  if (target.empty()) return file_error(path, link_err);
  struct stat old {};
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return file_error(path, EISDIR);
  // A rename would replace a file the user may not write to; refuse as writing in place would.
  if (existed && ::access(target.c_str(), W_OK) != 0) return file_error(path, errno);

  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) return file_error(path, EISDIR);

  const TempNames names{std::filesystem::path(target)};
  // What saves and exports of a process that was killed left beside this target, and in this folder.
  remove_abandoned_temporaries(names);
  remove_stale_temporaries_in(dir, names.suffix, kStaleTemporary);
  int err = 0;
  TempFile tmp = TempFile::create(names, err);
  if (!tmp.valid()) return file_error(path, err);
  mode_t mode = existed ? (old.st_mode & 07777) : (0666 & ~current_umask());
  if (::fchmod(tmp.fd(), mode) != 0) return file_error(path, errno);

  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(tmp.fd(), bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return file_error(path, errno);
    }
    done += static_cast<size_t>(put);
  }
  // The flush reports what a failed write-back would; the file stays open (and held) until it is renamed.
  if (::fsync(tmp.fd()) != 0) return file_error(path, errno);
  hold_save_for_test(tmp.path());
  if (check) {
    // The stamp of what this save wrote, from its own descriptor before the file takes the target's place: once
    // there, another program may write into it at once, and a stamp taken then would hold that change as this
    // save's, to be replaced unasked by the next save.
    if (::fstat(tmp.fd(), &check->written) != 0) return file_error(path, errno);
    if (const int err = replace_checked(tmp, names, target, *check)) return file_error(path, err);
    if (check->kept) return {};
    if (check->after_replace) check->after_replace();
    // The bytes must be the file when the caller is told so: another program may already have put its own
    // version in place of the new one, and that version is the one to ask about.
    if (!tmp.stands_at(target)) {
      check->kept = true;
      check->found = status_at(target);
      return {};
    }
  } else if (!tmp.rename_over(target)) {
    return file_error(path, errno);
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Result<void> save_text(const std::string& path, std::string_view text) { return write_file_atomic(path, text); }

Result<void> save_base64(const std::string& path, std::string_view data) {
  if (is_invalid_path_text(path)) return invalid_path();
  auto bytes = base64_decode(data);
  if (!bytes) return std::move(bytes).take_error();
  return write_file_atomic(path, *bytes);
}

Result<std::string> base64_decode(std::string_view data) {
  auto sextet = [](unsigned char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  auto symbol = [](unsigned char c) {
    std::string s = std::to_string(static_cast<int>(c));
    if (c > 0x20 && c < 0x7F) s += std::string(" ('") + char(c) + "')";
    return s;
  };
  size_t n = data.size();
  // Padding may only stand at the very end: one or two '=' closing the last group of four.
  size_t pad = 0;
  while (pad < n && pad < 2 && data[n - 1 - pad] == '=') ++pad;
  size_t body = n - pad;
  for (size_t i = 0; i < body; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == '=') return fail("invalid padding");
    if (sextet(c) < 0) return fail("invalid symbol " + symbol(c) + " at offset " + std::to_string(i));
  }
  if (n % 4 != 0) return fail("invalid input length");
  if (pad > 0 && body % 4 < 2) return fail("invalid padding");

  std::string out;
  out.reserve(n / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < body; ++i) {
    acc = (acc << 6) | static_cast<uint32_t>(sextet(static_cast<unsigned char>(data[i])));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  // The bits left over in the last symbol must be zero, or two inputs would decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return fail("invalid last symbol " + symbol(static_cast<unsigned char>(data[body - 1])) + " at offset " +
                std::to_string(body - 1));
  return out;
}

}  // namespace korvel
