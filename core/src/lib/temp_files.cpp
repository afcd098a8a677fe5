// Naming, creating, holding and clearing away the temporary files of saves and exports.
#include "temp_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <functional>
#include <string_view>
#include <utility>

namespace korvel {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStemKept = 64;
constexpr std::size_t kExtensionKept = 16;
constexpr std::size_t kRandomLetters = 6;
constexpr std::string_view kMark = ".korvel-tmp-";
constexpr std::string_view kKeptMark = ".korvel-kept-";
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
bool is_alnum_run(std::string_view s) {
  return s.size() == kRandomLetters &&
         std::all_of(s.begin(), s.end(), [](char c) { return kAlphabet.find(c) != std::string_view::npos; });
}

// An extension as a temporary name carries it: empty, or a dot and at most 15 more bytes, none a dot.
bool is_cut_extension(std::string_view ext) {
  return ext.empty() || (ext[0] == '.' && ext.size() >= 2 && ext.size() <= kExtensionKept &&
                         ext.find('.', 1) == std::string_view::npos);
}

// The first `n` bytes of `s`, shortened so that no UTF-8 sequence is cut in two.
std::string cut_utf8(const std::string& s, std::size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// ".NAME<mark>XXXXXX<rest>" for some NAME: `accept` judges the rest after the six letters. The stem may
// itself hold the mark, so every place is tried.
bool has_shape(std::string_view n, std::string_view mark, const std::function<bool(std::string_view)>& accept) {
  if (n.size() < 2 || n[0] != '.') return false;
  for (std::size_t at = n.find(mark, 2); at != std::string_view::npos; at = n.find(mark, at + 1)) {
    const std::string_view rest = n.substr(at + mark.size());
    if (rest.size() >= kRandomLetters && is_alnum_run(rest.substr(0, kRandomLetters)) &&
        accept(rest.substr(kRandomLetters)))
      return true;
  }
  return false;
}

bool is_own_name(std::string_view n) { return has_shape(n, kMark, is_cut_extension); }

// The mark a temporary file carries while it is one (an extended attribute): a file of the temporary shape without
// it was never one of this program's temporaries, or has stopped being one (it was opened as a document), and no
// sweep takes it.
constexpr const char* kTemporaryMark = "user.korvel.temporary";
constexpr std::string_view kTemporaryMarkValue = "save in progress";

bool carries_mark(int fd, const fs::path& path) {
  char value[kTemporaryMarkValue.size() + 1];
  const ssize_t n = fd >= 0 ? ::fgetxattr(fd, kTemporaryMark, value, sizeof value)
                            : ::lgetxattr(path.c_str(), kTemporaryMark, value, sizeof value);
  return n == static_cast<ssize_t>(kTemporaryMarkValue.size()) &&
         std::string_view(value, static_cast<std::size_t>(n)) == kTemporaryMarkValue;
}

enum class Holder { Nobody, Someone, Unknown };

// Removes the plain file `path` when it is this user's, carries the temporary mark and `remove(holder, age)` says so,
// holding its lock meanwhile so that no save can start writing it in between. A file that cannot be opened or locked
// has an unknown holder.
void remove_when(const fs::path& path, const std::function<bool(Holder, std::chrono::nanoseconds)>& remove) {
  struct stat st {};
  Holder holder = Holder::Unknown;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      holder = Holder::Nobody;
    else if (errno == EWOULDBLOCK)
      holder = Holder::Someone;
  } else if (errno != EACCES || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return;
  }
  // Another user's leftover is theirs to clear away: their program may yet come back for it, and what this user may
  // remove in a shared folder is no proof of what they left.
  if (st.st_uid != ::geteuid() || !carries_mark(fd, path)) {
    if (fd >= 0) ::close(fd);
    return;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto age =
      std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - st.st_mtim.tv_nsec);
  if (holder != Holder::Someone && remove(holder, age)) {
    // The name must still be the file judged: never remove another that took its place.
    struct stat again {};
    if (::lstat(path.c_str(), &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino)
      ::unlink(path.c_str());
  }
  if (fd >= 0) ::close(fd);
}

bool still_named(int fd, const std::string& path) {
  struct stat mine {
  }, named{};
  return ::fstat(fd, &mine) == 0 && ::lstat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
         mine.st_ino == named.st_ino;
}

// Locks a file just created at `path`. A sweeper that opened it in the instant before holds the lock for
// as long as it takes to judge it, and may remove it: false when the name is no longer this file's (or
// the lock never came), and the caller takes another name. A file system without locks leaves the file
// unlocked; sweepers then remove it only once stale.
bool lock_new_file(int fd, const std::string& path) {
  for (int wait = 0; wait < 200; ++wait) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return still_named(fd, path);
    if (errno != EWOULDBLOCK) return true;
    ::usleep(1000);
  }
  if (still_named(fd, path)) ::unlink(path.c_str());
  return false;
}

void for_each_name(const fs::path& folder, const std::function<void(const std::string&)>& visit) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    visit(it->path().filename().string());
}

}  // namespace

TempNames::TempNames(const fs::path& target)
    : folder(target.has_parent_path() ? target.parent_path() : fs::path(".")),
      prefix("." + cut_utf8(target.stem().string(), kStemKept) + std::string(kMark)),
      suffix(cut_utf8(target.extension().string(), kExtensionKept)),
      kept_prefix("." + cut_utf8(target.stem().string(), kStemKept) + std::string(kKeptMark)) {}

bool TempNames::matches(const std::string& name) const {
  if (name.size() != prefix.size() + kRandomLetters + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  return is_alnum_run(std::string_view(name).substr(prefix.size(), kRandomLetters));
}

bool is_temporary_name(const std::string& name) { return is_own_name(name); }

std::string save_target(const std::string& path, int& err) {
  // The kernel follows at most forty links in one path; a chain longer than that ends as a loop would.
  constexpr int kMaxLinks = 40;
  std::string at = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno != ELOOP) return at;  // no file there yet (or a folder that fails): the write says why
      break;
    }
    if (!S_ISLNK(st.st_mode)) return at;
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
    if (n < 0 || static_cast<std::size_t>(n) >= to.size()) return at;  // changed meanwhile: written as named
    to.resize(static_cast<std::size_t>(n));
    const fs::path next(to);
    at = next.is_absolute() ? to : (fs::path(at).parent_path() / next).string();
  }
  err = ELOOP;
  return {};
}

namespace {

// Six random letters or digits; empty when the system gave no random bytes (errno says why).
std::string random_letters() {
  std::string letters;
  while (letters.size() < kRandomLetters) {
    unsigned char bytes[16];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
    // 248 is the largest multiple of 62 below 256: every letter equally likely.
    for (unsigned char b : bytes)
      if (b < 248 && letters.size() < kRandomLetters) letters += kAlphabet[b % kAlphabet.size()];
  }
  return letters;
}

}  // namespace

std::string TempNames::unused_kept_name() const {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string letters = random_letters();
    if (letters.empty()) return {};
    const std::string path = (folder / (kept_prefix + letters + suffix)).string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
  }
  errno = EEXIST;
  return {};
}

TempFile TempFile::create(const TempNames& names, int& err) {
  TempFile t;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string letters = random_letters();
    if (letters.empty()) {
      err = errno;
      return t;
    }
    const std::string path = (names.folder / (names.prefix + letters + names.suffix)).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      err = errno;
      return t;
    }
    if (!lock_new_file(fd, path)) {
      ::close(fd);
      continue;
    }
    // Where the file system keeps no such marks, the file goes unmarked: should this process be killed, its
    // temporary stays (hidden, and harmless) rather than a sweep taking files it cannot tell apart.
    (void)::fsetxattr(fd, kTemporaryMark, kTemporaryMarkValue.data(), kTemporaryMarkValue.size(), 0);
    t.fd_ = fd;
    t.path_ = path;
    return t;
  }
  err = EEXIST;
  return t;
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), renamed_(other.renamed_) {
  other.path_.clear();
}

TempFile::~TempFile() {
  if (fd_ < 0) return;
  struct stat mine {};
  if (!renamed_ && ::fstat(fd_, &mine) == 0) unlink_if_still(path_, mine);
  ::close(fd_);
}

// The moment before the file leaves its temporary name it is a finished file: the mark goes.
void TempFile::unmark() { (void)::fremovexattr(fd_, kTemporaryMark); }

bool TempFile::rename_over(const std::string& target) {
  unmark();
  if (::rename(path_.c_str(), target.c_str()) != 0) return false;
  renamed_ = true;
  return true;
}

bool TempFile::move_to(const std::string& to, Renames way) {
  unmark();
  if (!rename_without_replacing(path_, to, way)) return false;
  path_ = to;
  return true;
}

bool TempFile::exchange_with(const std::string& target) {
  unmark();
  return ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
}

bool TempFile::place_at(const std::string& target, Renames way) {
  unmark();
  if (!rename_without_replacing(path_, target, way)) return false;
  renamed_ = true;
  return true;
}

bool TempFile::stands_at(const std::string& path) const {
  struct stat mine {
  }, named{};
  return ::fstat(fd_, &mine) == 0 && ::lstat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
         mine.st_ino == named.st_ino;
}

void unlink_if_still(const std::string& path, const struct stat& was) {
  struct stat now {};
  if (::lstat(path.c_str(), &now) == 0 && now.st_dev == was.st_dev && now.st_ino == was.st_ino) ::unlink(path.c_str());
}

bool refuses_existing_name(Renames way) {
  switch (way) {
    case Renames::exchange:
    case Renames::no_replace:
      return true;
    case Renames::link:
    case Renames::look:
      return false;
  }
  return false;
}

bool has_hard_links(Renames way) {
  switch (way) {
    case Renames::exchange:
    case Renames::no_replace:
    case Renames::link:
      return true;
    case Renames::look:
      return false;
  }
  return false;
}

bool rename_without_replacing(const std::string& from, const std::string& to, Renames way) {
  if (refuses_existing_name(way)) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  }
  // A link is never made over an existing name. The old name goes only while it still is the file linked: a
  // version another program put there meanwhile stays under it.
  if (has_hard_links(way)) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      struct stat linked {};
      if (::lstat(to.c_str(), &linked) == 0) unlink_if_still(from, linked);
      return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  }
  // A file system with neither: the name is looked at just before the rename, the one window left.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void remove_abandoned_temporaries(const TempNames& names) {
  for_each_name(names.folder, [&](const std::string& name) {
    if (!names.matches(name)) return;
    remove_when(names.folder / name, [](Holder holder, std::chrono::nanoseconds age) {
      return holder == Holder::Nobody || age >= kStaleTemporary;
    });
  });
}

void adopt_if_temporary(const std::string& path) {
  // Read through a symbolic link, the file shown is the one the links end at, and that one's name tells.
  int err = 0;
  const std::string file = save_target(path, err);
  if (file.empty() || !is_temporary_name(fs::path(file).filename().string())) return;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // A read-only file keeps its mark against anyone's removal: a leftover of a save of a read-only part, or one the
  // user made read-only. Its owner lifts that for the moment it takes, else a sweep would take the file a tab shows.
  if (::fremovexattr(fd, kTemporaryMark) != 0 && errno == EACCES) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR) == 0) {
      (void)::fremovexattr(fd, kTemporaryMark);
      (void)::fchmod(fd, st.st_mode & 07777);
    }
  }
  ::close(fd);
}

void remove_stale_temporaries_in(const fs::path& folder, const std::string& extension,
                                 fs::file_time_type::duration age) {
  const auto of_extension = [&](std::string_view rest) { return is_cut_extension(rest) && rest == extension; };
  for_each_name(folder, [&](const std::string& name) {
    if (!has_shape(name, kMark, of_extension)) return;
    remove_when(folder / name, [&](Holder, std::chrono::nanoseconds written) { return written >= age; });
  });
}

}  // namespace korvel
