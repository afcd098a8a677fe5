// What a file on disk is, so that a save can tell whether another program changed it since the document
// last read or wrote it.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "temp_files.h"

namespace korvel {

// The file's device, inode, size and modification time (to the nanosecond) as one text: a rewrite in place
// changes its time or size, a replacing rename its inode. The page keeps it as it is and compares it whole.
std::string file_stamp_of(const struct stat& st);

// The stamp of the file at `path` (through a symlink); nullopt when no file stands there. Errors read as the
// other file commands' do.
Result<std::optional<std::string>> file_stamp(const std::string& path);

// The file's one absolute name: symlinks, "." and ".." resolved as far as the path exists, the rest spelled out,
// so two names of one file (a link, a "../" detour) compare equal. A relative path is taken from the working folder.
Result<std::string> canonical_path(const std::string& path);

// What names one file whatever the path says: "file:DEVICE:INODE" of the file the path leads to (through links,
// bind mounts and hard links alike), or, where no file stands yet, "name:" and its canonical path.
Result<std::string> file_identity(const std::string& path);

// Which directory entry a write to `path` replaces: "entry:DEVICE:INODE:NAME" of the folder the path leads to
// (through symbolic links, to the file they end at) and the name in it. Two paths with one entry name one file in
// one place (links followed, a folder reached through a bind mount); two names of one file that differ here are
// hard links, and a write to one leaves the other on the old version.
Result<std::string> file_entry(const std::string& path);

struct CheckedSave {
  bool written = false;  // false: the file was not the version expected, and nothing was written
  std::string stamp;     // once written: the stamp of the file as this save wrote it
  // Not written: the stamp of what stands at the path (nullopt: nothing), to be expected by a save the user
  // agreed to after seeing it.
  std::optional<std::string> found;
  // Not written because the file has other names (hard links), which a save would leave on the old version:
  // how many. A save that agreed to it passes `split_links`.
  nlink_t other_names = 0;
};

struct SaveChecks {
  // The SHA-256 (lower-case hex) of this document's own earlier save whose answer never came (the host stopped):
  // a file holding bytes of that digest is the document's own version, whatever its stamp. The same bytes
  // written by another program lose nothing when replaced.
  std::optional<std::string> sent_sha256;
  // The user agreed that the file's other names keep the old version.
  bool split_links = false;
  // Only tests set it: runs just before the new file replaces the old one.
  std::function<void()> before_replace;
  // Only tests set it: runs just after the new file took the old one's place.
  std::function<void()> after_replace;
  // Only tests set it lower: the ways taken where the file system offers less.
  Renames renames = Renames::exchange;
};

// Writes `text` as save_text does, but only in place of the version of stamp `expect`: an empty `expect` is the
// stamp of no file, and no `expect` takes whatever is there. A file gone meanwhile is written again, as nothing
// of it is left to keep. The version replaced is judged after the replacement and put back when it is not the
// expected one, so no version another program wrote is ever removed unseen. A file with other names (hard
// links) is not replaced unless `checks.split_links`.
Result<CheckedSave> save_text_checked(const std::string& path, std::string_view text,
                                      const std::optional<std::string>& expect, const SaveChecks& checks = {});

}  // namespace korvel
