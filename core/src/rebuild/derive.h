// What one request derives: each part file read and decoded once, each nested rebuild kept for reuse
// at every level where it comes out the same, and the files read on the way with their times.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "common/result.h"
#include "model/document.h"
#include "occt/shape_handle.h"
#include "rebuild/rebuild.h"
#include "rebuild/source_file.h"
#include "rebuild/state.h"

namespace korvel {

// The deepest nesting level at which a derive feature still runs.
constexpr int kDeepestDerive = 4;

// Lives for one top-level rebuild, on its thread; nested rebuilds share it.
class DeriveSession {
 public:
  // The bodies of a part file rebuilt at one nesting level, with what its derives met on the way.
  struct Nested {
    unsigned depth = 0;
    DeriveReach reach;
    std::vector<ShapeHandle> bodies;
  };

  // The part file decoded as a kernel document; read on the first call, the same answer afterwards.
  // Errors read "{path}: {the system's or the reader's text}".
  Result<const Document*> part_file(const std::string& path);

  // A nested rebuild of the path kept earlier that gives the same bodies at this level: one built at
  // the level itself, or one whose derives were never refused and stay within the limit here.
  const Nested* find_nested(const std::string& path, unsigned depth) const;
  const Nested& keep_nested(const std::string& path, Nested nested);

  // Records a file read (or tried), once per path; the first stamp of a path stands.
  void note_file(FileStamp stamp);
  const std::vector<FileStamp>& files_read() const { return files_; }
  // How many nested rebuilds this request ran.
  std::size_t nested_rebuilds() const { return nested_count_; }

 private:
  std::unordered_map<std::string, std::variant<std::unique_ptr<Document>, std::string>> parts_;
  std::unordered_map<std::string, std::vector<std::unique_ptr<Nested>>> nested_;
  std::vector<FileStamp> files_;
  std::size_t nested_count_ = 0;
};

// rebuild_document with a session that the caller keeps (and may inspect afterwards).
RebuildOutput rebuild_document(const Document& doc, unsigned depth, DeriveSession& session,
                               OverranFeatures overran = {});

// A derived part rebuilt one level down for its bodies alone: no statuses, keys or measures.
struct DerivedBuild {
  std::vector<ShapeHandle> bodies;
  DeriveReach reach;
};
DerivedBuild rebuild_derived(const Document& doc, unsigned depth, DeriveSession& session);

}  // namespace korvel
