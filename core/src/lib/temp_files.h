// The temporary files that saves and exports write beside their target before renaming them over it,
// and the removal of those a killed process left behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace korvel {

// A temporary file this old belongs to no save or export still running: the kernel's time limit ends
// any export before, and a save takes seconds.
inline constexpr auto kStaleTemporary = std::chrono::minutes(10);

// The names of a target's temporary files: "." + the stem cut to 64 bytes + ".korvel-tmp-" + six letters
// or digits + the extension cut to 16 bytes, in the target's folder. Earlier versions wrote
// "." + stem + ".korvel-" + six letters or digits + extension; a user's own hidden files can have that
// shape (".bracket.korvel-v2rev3.korvel"), so a leftover of theirs is never taken for a temporary: it is
// hidden and harmless where it stays.
struct TempNames {
  std::filesystem::path folder;
  std::string prefix, suffix;

  explicit TempNames(const std::filesystem::path& target);
  bool matches(const std::string& name) const;
  // A name of this shape in the folder that no file has at the moment; empty when the system gave no random
  // bytes or no free name came up.
  std::string unused_name() const;
};

// True for a name of exactly the shape this program gives its temporary files.
bool is_temporary_name(const std::string& name);

// The file a save to `path` replaces: the end of its chain of symbolic links, so that the links stay (for a
// link that points nowhere, the file it names, made as a save to that name would make it), or `path` itself
// when it is no link. Empty, with `err` set to ELOOP, when the links lead round in a loop.
std::string save_target(const std::string& path, int& err);

// A temporary file being written. It holds a lock on the file for as long as it is open, so a save
// that finds one of its target's temporaries unlocked knows that its writer was killed.
class TempFile {
 public:
  // Creates a new, empty temporary file of `names` (mode 0600); on failure `valid()` is false and `err`
  // holds the errno.
  static TempFile create(const TempNames& names, int& err);

  TempFile(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile& operator=(TempFile&&) = delete;
  // Closes the file and, unless it was renamed over its target, removes it.
  ~TempFile();

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Renames the file over `target` while still holding it; false with errno set.
  bool rename_over(const std::string& target);
  // Swaps the names of this file and `target` in one step: the file then stands at `target`, and what stood
  // there at this file's name. False with errno set (EINVAL where the file system cannot swap names, ENOENT
  // when nothing stands at `target`).
  bool exchange_with(const std::string& target);
  // Gives this file the name `target` only while no file has it: false with errno EEXIST when one has.
  bool place_at(const std::string& target);
  // Whether this very file (not another put in its place) has its own name again.
  bool at_own_name() const;
  // Whether this very file stands at `path`.
  bool stands_at(const std::string& path) const;
  // The name was given to another file that must stay: it is no longer removed with this one.
  void keep_name() { renamed_ = true; }

 private:
  TempFile() = default;
  int fd_ = -1;
  std::string path_;
  bool renamed_ = false;
};

// Renames `from` to `to` only while no file is named `to`: false with errno EEXIST when one is. Where the
// file system cannot refuse by itself, a hard link does the same in two steps; with neither, it looks first.
bool rename_without_replacing(const std::string& from, const std::string& to);

// Removes the target's temporary files that no running save or export holds.
void remove_abandoned_temporaries(const TempNames& names);

// Removes the temporary files of every target in `folder` last written longer than `age` ago that no
// running save or export holds.
void remove_stale_temporaries_in(const std::filesystem::path& folder, std::filesystem::file_time_type::duration age);

}  // namespace korvel
