// The per-request memory of derived part files and of their nested rebuilds.
#include "rebuild/derive.h"

#include <algorithm>

namespace korvel {

// Keeps what one request has read and rebuilt, keyed by path. A part file's outcome, document or
// error text, is stored on the first call, so a failing path is not tried again. Nested rebuilds
// are listed per path with their depth, and a lookup may reuse one from another depth.
Result<const Document*> DeriveSession::part_file(const std::string& path) {
  auto it = parts_.find(path);
  if (it == parts_.end()) {
    auto read = [&]() -> std::variant<std::unique_ptr<Document>, std::string> {
      FileStamp stamp{path, std::nullopt};
      auto file = SourceFile::open(path);
      if (!file) {
        note_file(std::move(stamp));
        return file.error();
      }
      stamp.mtime = file->mtime();
      // Noted before the read, so a file that opens but cannot be read or decoded is still listed
      // with its time.
      note_file(std::move(stamp));
      auto text = file->read_all();
      if (!text) return text.error();
      auto doc = document_from_json(*text);
      if (!doc) return path + ": " + doc.error();
      return std::make_unique<Document>(std::move(*doc));
    };
    it = parts_.emplace(path, read()).first;
  }
  if (const auto* text = std::get_if<std::string>(&it->second)) return fail(*text);
  return std::get<std::unique_ptr<Document>>(it->second).get();
}

const DeriveSession::Nested* DeriveSession::find_nested(const std::string& path, unsigned depth) const {
  const auto it = nested_.find(path);
  if (it == nested_.end()) return nullptr;
  for (const auto& n : it->second) {
    if (n->depth == depth) return n.get();
    // Only the depth check of a derive sees the level: a tree that never met it, moved to this
    // level, still never does.
    const int shift = static_cast<int>(depth) - static_cast<int>(n->depth);
    // With the limit at 4, a tree kept at depth 1 that reached 3 serves depth 2 (3 + 1 = 4) but
    // not depth 3 (3 + 2 = 5).
    if (!n->reach.refused && n->reach.deepest + shift <= kDeepestDerive) return n.get();
  }
  return nullptr;
}

const DeriveSession::Nested& DeriveSession::keep_nested(const std::string& path, Nested nested) {
  ++nested_count_;
  auto& list = nested_[path];
  // Held by pointer so that references handed out earlier stay valid when the list grows.
  list.push_back(std::make_unique<Nested>(std::move(nested)));
  return *list.back();
}

void DeriveSession::note_file(FileStamp stamp) {
  const bool seen = std::any_of(files_.begin(), files_.end(), [&](const FileStamp& s) { return s.path == stamp.path; });
  if (!seen) files_.push_back(std::move(stamp));
}

}  // namespace korvel
