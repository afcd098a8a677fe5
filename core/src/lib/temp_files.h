// The temporary files that saves and exports write beside their target before renaming them over it,
// and the removal of those a killed process left behind.
#pragma once

#include <sys/stat.h>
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
//
// A checked save takes the version it replaces out of the target's place before it judges it, and may leave it
// beside the target (another program's version it must not remove). That version stands under a name of a
// shape of its own, "." + the cut stem + ".korvel-kept-" + six letters or digits + the cut extension, which no
// sweep of leftovers ever takes: only a file this program wrote itself has the temporary shape.
struct TempNames {
  std::filesystem::path folder;
  std::string prefix, suffix;
  std::string kept_prefix;

  explicit TempNames(const std::filesystem::path& target);
  bool matches(const std::string& name) const;
  // A name of the kept shape in the folder that no file has at the moment; empty, with errno set, when the system
  // gave no random bytes or no free name came up.
  std::string unused_kept_name() const;
};

// True for a name of exactly the shape this program gives its temporary files.
bool is_temporary_name(const std::string& name);

// The file a save to `path` replaces: the end of its chain of symbolic links, so that the links stay (for a
// link that points nowhere, the file it names, made as a save to that name would make it), or `path` itself
// when it is no link. Empty, with `err` set to ELOOP, when the links lead round in a loop.
std::string save_target(const std::string& path, int& err);

// The ways a file system may offer to rename without replacing: swapping two names in one step (`exchange`, which
// also has the other two), a rename that refuses an existing name (`no_replace`, which also has links), hard links
// (`link`), or none of these (`look`: the name is looked at just before a plain rename). Saves take the most the
// file system offers; tests take less to take, on a file system that has them all, the ways of one that has less.
enum class Renames { exchange, no_replace, link, look };
// Whether a file system that offers `way` refuses an existing name in the rename itself.
bool refuses_existing_name(Renames way);
// Whether a file system that offers `way` makes hard links.
bool has_hard_links(Renames way);

// A temporary file being written. It holds a lock on the file for as long as it is open, so a save
// that finds one of its target's temporaries unlocked knows that its writer was killed; and it carries the
// temporary mark until it is finished, so that a save knows it for one of this program's.
class TempFile {
 public:
  // Creates a new, empty temporary file of `names` (mode 0600); on failure `valid()` is false and `err`
  // holds the errno.
  static TempFile create(const TempNames& names, int& err);

  TempFile(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile& operator=(TempFile&&) = delete;
  // Closes the file and, unless it was renamed over its target, removes its name, but only while that name
  // still is this file: a version another program wrote that came to stand there stays.
  ~TempFile();

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Renames the file over `target` while still holding it; false with errno set.
  bool rename_over(const std::string& target);
  // Gives the file the name `to` (only while no file has it) and keeps holding it: false with errno set.
  bool move_to(const std::string& to, Renames way = Renames::exchange);
  // Takes the temporary mark off: the file is finished and about to leave its temporary name. The renames below
  // do so themselves.
  void unmark();
  // Swaps the names of this file and `target` in one step: the file then stands at `target`, and what stood
  // there at this file's name. False with errno set (EINVAL where the file system cannot swap names, ENOENT
  // when nothing stands at `target`).
  bool exchange_with(const std::string& target);
  // Gives this file the name `target` only while no file has it: false with errno EEXIST when one has.
  bool place_at(const std::string& target, Renames way = Renames::exchange);
  // Whether this very file stands at `path`.
  bool stands_at(const std::string& path) const;

 private:
  TempFile() = default;
  int fd_ = -1;
  std::string path_;
  bool renamed_ = false;
};

// Renames `from` to `to` only while no file is named `to`: false with errno EEXIST when one is. Where the
// file system cannot refuse by itself, a hard link does the same in two steps (the name `from` is removed only
// while it still is the file linked, looked at just before); with neither, `to` is looked at just before a
// plain rename. Those two looks are the only windows left, each a system call wide.
bool rename_without_replacing(const std::string& from, const std::string& to, Renames way = Renames::exchange);

// Removes the name `path` only while it is the file of status `was` (looked at just before): never another file
// put in its place meanwhile.
void unlink_if_still(const std::string& path, const struct stat& was);

// The sweeps remove only what this program can prove it made: a file of this user's, of the temporary shape, that still
// carries the mark its writer gave it while writing (an extended attribute, which a finished file loses before it
// leaves its temporary name), and that no running save or export holds. A user's own file of that shape carries no mark
// (a copy, a download, a file another program wrote) and stays, whatever its age.

// Removes the target's temporary files that no running save or export holds.
void remove_abandoned_temporaries(const TempNames& names);

// Removes the temporary files with the extension `extension` (as TempNames::suffix gives it) of every target in
// `folder` last written longer than `age` ago that no running save or export holds.
void remove_stale_temporaries_in(const std::filesystem::path& folder, const std::string& extension,
                                 std::filesystem::file_time_type::duration age);

// A file of the temporary shape read as a document (a leftover of a killed save, opened to see what it holds) is
// the user's from then on: it loses the mark, so no sweep takes it while a tab holds it.
void adopt_if_temporary(const std::string& path);

}  // namespace korvel
