// One table from path to {modification time, shape}, shared by every rebuild of the process.
#include "rebuild/import_cache.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "occt/exchange.h"

namespace korvel {
namespace {

struct CachedImport {
  FileTime mtime;
  ShapeHandle shape;
};

struct ImportCache {
  std::mutex mutex;
  std::unordered_map<std::string, CachedImport> entries;
  std::size_t reads = 0;
};

// Never destroyed: its shapes stay registered for the life of the process, and no handle is
// released after the kernel layer's own statics are gone.
ImportCache& cache() {
  static ImportCache* const instance = new ImportCache;
  return *instance;
}

}  // namespace

Result<ShapeHandle> load_imported_body(const std::string& path, FileStamp* stamp) {
  if (stamp) *stamp = {path, std::nullopt};
  // The file is opened before the lock; its time and its content then come from the same file.
  auto file = SourceFile::open(path);
  if (!file) return std::move(file).take_error();
  if (stamp) stamp->mtime = file->mtime();

  ImportCache& c = cache();
  // Held across the read: imports wait for each other while one of them reads a file.
  std::lock_guard lock(c.mutex);
  if (auto it = c.entries.find(path); it != c.entries.end() && it->second.mtime == file->mtime())
    return it->second.shape.copy();
  auto shape = read_step(file->descriptor_path(), std::filesystem::path(path).filename().string());
  if (!shape) return shape;
  ++c.reads;
  auto kept = shape->copy();
  if (!kept) return std::move(kept).take_error();
  c.entries.insert_or_assign(path, CachedImport{file->mtime(), std::move(*kept)});
  return shape;
}

ImportCacheCounts import_cache_counts() {
  ImportCache& c = cache();
  std::lock_guard lock(c.mutex);
  return {c.reads, c.entries.size()};
}

}  // namespace korvel
