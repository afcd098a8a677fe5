// The process-wide cache of imported STEP files, keyed by path and modification time, so an unchanged
// file is read once per process however many features and rebuilds import or derive it.
#pragma once

#include <cstddef>
#include <string>

#include "common/result.h"
#include "occt/shape_handle.h"
#include "rebuild/source_file.h"

namespace korvel {

// A new handle of the STEP file's shape, owned by the caller: a copy of the cached shape while the
// file's modification time is the one it was read with, else the file read again. `stamp`, when
// given, receives the path and the modification time used (none when the file could not be opened).
// Errors: "{path}: {the system's text}" when the file cannot be opened, else the STEP reader's text.
Result<ShapeHandle> load_imported_body(const std::string& path, FileStamp* stamp = nullptr);

// How many STEP files the cache has read since the process started, and how many shapes it holds now.
struct ImportCacheCounts {
  std::size_t reads = 0;
  std::size_t entries = 0;
};
ImportCacheCounts import_cache_counts();

}  // namespace korvel
