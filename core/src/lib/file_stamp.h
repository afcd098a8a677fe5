// What a file on disk is, so that a save can tell whether another program changed it since the document
// last read or wrote it.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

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

struct CheckedSave {
  bool written = false;  // false: the file was no longer `expect`, and nothing was written
  std::string stamp;     // the written file's stamp
};

// Writes `text` as save_text does, unless a file stands at `path` whose stamp is not `expect`. No `expect`
// replaces whatever is there; a file gone meanwhile is written again, as nothing of it is left to keep.
Result<CheckedSave> save_text_checked(const std::string& path, std::string_view text,
                                      const std::optional<std::string>& expect);

}  // namespace korvel
