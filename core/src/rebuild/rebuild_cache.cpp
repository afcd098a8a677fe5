// The rebuild states kept between rebuilds, as a tree of feature texts under each document's meshes.
#include "rebuild/rebuild_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#include "occt/bindings.h"
#include "occt/kernel_process.h"
#include "rebuild/derive.h"
#include "rebuild/driver.h"
#include "rebuild/kernel_caches.h"
#include "rebuild/source_file.h"
#include "rebuild/state_copy.h"

namespace korvel {

namespace {

// Bookkeeping per kept state beyond its shapes, generously.
constexpr double kSnapshotBytes = 4096;

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// FNV-1a over the meshes' ids, positions (bit for bit) and indices, with every length in.
std::uint64_t meshes_hash(const std::vector<MeshData>& meshes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto bytes = [&h](const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  };
  for (const MeshData& m : meshes) {
    const std::size_t sizes[3] = {m.id.size(), m.positions.size(), m.indices.size()};
    bytes(sizes, sizeof sizes);
    bytes(m.id.data(), m.id.size());
    bytes(m.positions.data(), m.positions.size() * sizeof(float));
    bytes(m.indices.data(), m.indices.size() * sizeof(std::uint32_t));
  }
  return h;
}

// Meshes compared bit for bit: a mesh-to-solid feature reads exactly these numbers. Only meshes of the
// same hash get here.
bool same_meshes(const std::vector<MeshData>& a, const std::vector<MeshData>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].indices != b[i].indices || !same_bits(a[i].positions, b[i].positions)) return false;
  return true;
}

double meshes_bytes(const std::vector<MeshData>& meshes) {
  double bytes = 0;
  for (const auto& m : meshes) bytes += 64 + 4.0 * static_cast<double>(m.positions.size() + m.indices.size());
  return bytes;
}

std::size_t sheet_handles(const SheetState& sheet) { return sheet.bend_pieces.size() + sheet.lofts.size(); }

// The stamp a derive or import feature would get from the file now.
FileStamp stamp_now(const std::string& path) {
  auto file = SourceFile::open(path);
  if (!file) return {path, std::nullopt};
  return {path, file->mtime()};
}

}  // namespace

double rebuild_cache_setting() {
  constexpr double kDefaultMegabytes = 512, kMegabyte = 1024.0 * 1024;
  const char* text = std::getenv("KORVEL_REBUILD_CACHE_MB");
  if (text == nullptr || *text == '\0') return kDefaultMegabytes * kMegabyte;
  char* end = nullptr;
  const double mb = std::strtod(text, &end);
  if (*end != '\0' || !(mb >= 0) || mb > 1e9) {
    std::fprintf(stderr, "korvel: KORVEL_REBUILD_CACHE_MB=%s is not a number of megabytes; using %g\n", text,
                 kDefaultMegabytes);
    return kDefaultMegabytes * kMegabyte;
  }
  return mb * kMegabyte;
}

struct RebuildCache::Node {
  Node* parent = nullptr;
  Root* root = nullptr;
  std::string text;                                                      // the feature's text; empty at a root
  std::unordered_map<std::string_view, std::unique_ptr<Node>> children;  // keyed by the child's own text
  std::shared_ptr<const RebuildSnapshot> snap;
  std::uint64_t last_rebuild = 0;  // the serial of the last rebuild that used or made the state
  std::uint64_t last_tick = 0;
};

struct RebuildCache::Root {
  std::vector<MeshData> meshes;
  std::uint64_t meshes_hash = 0;
  Node node;
};

RebuildCache::RebuildCache(double limit_bytes, std::size_t rebuilds)
    : limit_(std::max(0.0, limit_bytes)), rebuilds_(std::max<std::size_t>(rebuilds, 1)) {
  enter_cached_bodies(this);
}

RebuildCache::~RebuildCache() {
  leave_cached_bodies(this);
  {
    std::lock_guard lock(mutex_);
    kept_.clear();
    roots_.clear();
  }
  prune_kernel_caches_to_cached_states();
}

void RebuildCache::held_bodies(std::vector<int>& out) const {
  std::lock_guard lock(mutex_);
  for (const Node* n : kept_)
    for (const ShapeHandle& b : n->snap->bodies) out.push_back(b.raw());
}

RebuildCacheStats RebuildCache::stats() const {
  std::lock_guard lock(mutex_);
  RebuildCacheStats s;
  s.states = kept_.size();
  for (const Node* n : kept_) s.handles += n->snap->handles;
  s.bytes = bytes_;
  s.hits = hits_;
  s.features_reused = features_reused_;
  return s;
}

void RebuildCache::clear() {
  {
    std::lock_guard lock(mutex_);
    kept_.clear();
    roots_.clear();
    bytes_ = 0;
  }
  prune_kernel_caches_to_cached_states();
}

void RebuildCache::set_limit(double limit_bytes) {
  {
    std::lock_guard lock(mutex_);
    limit_ = std::max(0.0, limit_bytes);
    trim();
  }
  prune_kernel_caches_to_cached_states();
}

RebuildCache::Node* RebuildCache::walk(const Document& doc, std::uint64_t meshes_hash, std::size_t count, bool create) {
  Root* root = nullptr;
  for (auto& r : roots_)
    if (r->meshes_hash == meshes_hash && same_meshes(r->meshes, doc.meshes)) root = r.get();
  if (root == nullptr) {
    if (!create) return nullptr;
    roots_.push_back(std::make_unique<Root>());
    root = roots_.back().get();
    root->meshes = doc.meshes;
    root->meshes_hash = meshes_hash;
    root->node.root = root;
  }
  Node* node = &root->node;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& text = doc.features[i].text;
    auto it = node->children.find(text);
    if (it == node->children.end()) {
      if (!create) return node;
      auto child = std::make_unique<Node>();
      child->parent = node;
      child->root = root;
      child->text = text;
      Node* raw = child.get();
      node->children.emplace(raw->text, std::move(child));
      node = raw;
    } else {
      node = it->second.get();
    }
  }
  return node;
}

// Takes away nodes that hold no state and lead to none, up to the root, and a root left empty.
void RebuildCache::prune(Node* node) {
  while (node->parent != nullptr && !node->snap && node->children.empty()) {
    Node* parent = node->parent;
    parent->children.erase(parent->children.find(node->text));  // the key is the node's own text
    node = parent;
  }
  if (node->parent == nullptr && node->children.empty()) {
    Root* root = node->root;
    std::erase_if(roots_, [root](const auto& r) { return r.get() == root; });
  }
}

void RebuildCache::trim() {
  auto drop = [this](std::size_t i) {
    Node* n = kept_[i];
    bytes_ -= n->snap->bytes;
    n->snap.reset();  // a rebuild restoring from it keeps its own reference until it has copied the handles
    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
    prune(n);
  };
  // States that none of the last rebuilds touched.
  const std::uint64_t oldest = serial_ >= rebuilds_ ? serial_ - rebuilds_ + 1 : 0;
  for (std::size_t i = kept_.size(); i-- > 0;)
    if (kept_[i]->last_rebuild < oldest) drop(i);
  // Then the least recently used while over the bound.
  while (bytes_ > limit_ && !kept_.empty()) {
    std::size_t worst = 0;
    for (std::size_t i = 1; i < kept_.size(); ++i)
      if (kept_[i]->last_tick < kept_[worst]->last_tick) worst = i;
    drop(worst);
  }
  if (kept_.empty()) bytes_ = 0;  // no rounding left behind
}

RebuildCache::Run RebuildCache::begin(const Document& doc) {
  std::lock_guard lock(mutex_);
  return Run(*this, doc, ++serial_);
}

// The state's shapes as handles of their own, and its sketches by feature position; none when the kernel
// cannot copy a handle or a sketch's curves are not this document's.
std::unique_ptr<RebuildSnapshot> RebuildCache::Run::take_snapshot(const RebuildState& state) const {
  // Every field of the state, by position: a field added to RebuildState stops this from compiling until
  // it is kept below or named as the run's own. The document's meshes, the nesting depth, the derive
  // session, the running feature, the picks the running feature found by name and the keys it reads belong to
  // the run, not to the state after a feature (the run keeps its keys beside the state). A feature's warning and
  // picks are in its status once the feature is done, which the snapshot keeps.
  const auto& [bodies, sketches, sketches3d, tools, moved, meshes, depth, session, reach, sheet_state, sheet_body,
               warning, feature, picks, keys] = state;
  static_assert(std::is_same_v<decltype(meshes), const std::vector<MeshData>* const> &&
                    std::is_same_v<decltype(depth), const unsigned> &&
                    std::is_same_v<decltype(session), DeriveSession* const> &&
                    std::is_same_v<decltype(warning), const std::optional<std::string>> &&
                    std::is_same_v<decltype(feature), const std::string> &&
                    std::is_same_v<decltype(picks), const std::vector<ResolvedPick>> &&
                    std::is_same_v<decltype(keys), const std::vector<std::string>* const>,
                "a new field of RebuildState must be kept in RebuildSnapshot or named as the run's own here");
  auto snap = std::make_unique<RebuildSnapshot>();
  snap->bodies.reserve(bodies.size());
  for (const auto& b : bodies) {
    auto c = copy_of(b);
    if (!c) return nullptr;
    snap->bodies.push_back(std::move(*c));
  }
  for (const auto& [id, entry] : tools) {
    auto c = copy_of(entry.tool);
    if (!c) return nullptr;
    snap->tools.emplace(id, ToolEntry{std::move(*c), entry.op, entry.body});
  }
  const auto& features = doc_->features;
  for (const auto& [id, entry] : sketches) {
    std::size_t i = 0;
    while (i < features.size() && !(std::holds_alternative<Sketch>(features[i].kind) &&
                                    &std::get<Sketch>(features[i].kind).geom == entry.geom))
      ++i;
    if (i == features.size()) return nullptr;
    snap->sketches.emplace(id, RebuildSnapshot::Sketch2d{i, entry.plane});
  }
  for (const auto& [id, points] : sketches3d) {
    std::size_t i = 0;
    while (i < features.size() && !(std::holds_alternative<Sketch3d>(features[i].kind) &&
                                    &std::get<Sketch3d>(features[i].kind).points == points))
      ++i;
    if (i == features.size()) return nullptr;
    snap->sketches3d.emplace(id, i);
  }
  auto sheet = copy_sheet(sheet_state);
  if (!sheet) return nullptr;
  snap->sheet = std::move(*sheet);
  snap->sheet_body = sheet_body;
  snap->moved = moved;
  snap->reach = reach;
  snap->handles = snap->bodies.size() + snap->tools.size() + sheet_handles(snap->sheet);
  return snap;
}

RebuildCache::Run::Run(RebuildCache& cache, const Document& doc, std::uint64_t serial)
    : cache_(cache),
      doc_(&doc),
      meshes_hash_(meshes_hash(doc.meshes)),
      serial_(serial),
      overruns_at_start_(kernel_overrun_count()) {}

std::size_t RebuildCache::Run::restore(RebuildState& state, std::vector<std::string>& keys,
                                       std::vector<FeatureStatus>& statuses, DeriveSession& session) {
  // The kept states along the document's features, deepest first, taken while the tree is locked.
  std::vector<std::pair<std::size_t, std::shared_ptr<const RebuildSnapshot>>> found;
  {
    std::lock_guard lock(cache_.mutex_);
    Node* node = cache_.walk(*doc_, meshes_hash_, doc_->features.size(), /*create=*/false);
    std::size_t depth = 0;
    for (const Node* n = node; n != nullptr && n->parent != nullptr; n = n->parent) ++depth;
    for (; node != nullptr && node->parent != nullptr; node = node->parent, --depth) {
      if (node->snap) {
        node->last_rebuild = serial_;
        node->last_tick = ++cache_.tick_;
        found.emplace_back(depth, node->snap);
      }
    }
  }
  // Files are looked at without the lock: the first state whose files all kept their times is taken.
  std::unordered_map<std::string, FileStamp> now;
  for (const auto& [count, snap] : found) {
    bool fresh = true;
    for (const FileStamp& f : snap->files) {
      auto it = now.find(f.path);
      if (it == now.end()) it = now.emplace(f.path, stamp_now(f.path)).first;
      if (!(it->second == f)) {
        fresh = false;
        break;
      }
    }
    if (!fresh) continue;
    RebuildState restored;
    restored.bodies.reserve(snap->bodies.size());
    bool copied = true;
    for (const auto& b : snap->bodies) {
      auto c = copy_of(b);
      if (!c) copied = false;
      if (c) restored.bodies.push_back(std::move(*c));
    }
    for (const auto& [id, entry] : snap->tools) {
      auto c = copy_of(entry.tool);
      if (!c) copied = false;
      if (c) restored.tools.emplace(id, ToolEntry{std::move(*c), entry.op, entry.body});
    }
    auto sheet = copy_sheet(snap->sheet);
    if (!copied || !sheet) continue;
    state.sheet = std::move(*sheet);
    state.sheet_body = snap->sheet_body;
    state.bodies = std::move(restored.bodies);
    state.tools = std::move(restored.tools);
    // The kept state covers the first `count` features, whose texts this document shares.
    for (const auto& [id, k] : snap->sketches) {
      const Sketch& sketch = std::get<Sketch>(doc_->features[k.feature].kind);
      state.sketches.insert_or_assign(id, SketchEntry{&sketch.geom, &sketch.regions, k.plane});
    }
    for (const auto& [id, k] : snap->sketches3d)
      state.sketches3d.insert_or_assign(id, &std::get<Sketch3d>(doc_->features[k].kind).points);
    state.moved = snap->moved;
    state.reach = snap->reach;
    keys = snap->keys;
    statuses = snap->statuses;
    for (const FileStamp& f : snap->files) session.note_file(f);
    std::lock_guard lock(cache_.mutex_);
    ++cache_.hits_;
    cache_.features_reused_ += count;
    return count;
  }
  return 0;
}

void RebuildCache::Run::keep(std::size_t count, const RebuildState& state, const std::vector<std::string>& keys,
                             const std::vector<FeatureStatus>& statuses, const std::vector<FileStamp>& files) {
  if (stopped_) return;
  if (kernel_overrun_count() != overruns_at_start_) {
    stopped_ = true;
    return;
  }
  auto snap = take_snapshot(state);
  if (!snap) return;
  snap->keys = keys;
  snap->statuses = statuses;
  snap->files = files;
  double bytes = kSnapshotBytes + meshes_bytes(doc_->meshes);
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<double>(doc_->features[i].text.size());
  auto memory = [this](const ShapeHandle& h) {
    auto it = memory_.find(h.raw());
    if (it == memory_.end()) it = memory_.emplace(h.raw(), shape_memory(h)).first;
    return it->second;
  };
  for (const auto& b : state.bodies) bytes += memory(b);
  for (const auto& [id, entry] : state.tools) bytes += memory(entry.tool);
  for (const BendPiece& p : state.sheet.bend_pieces) bytes += memory(p.solid);
  for (const LoftPiece& p : state.sheet.lofts) bytes += memory(p.solid);
  bytes +=
      static_cast<double>(sizeof(FacePiece) * state.sheet.faces.size() + sizeof(BendRecord) * state.sheet.bends.size());
  snap->bytes = bytes;

  std::lock_guard lock(cache_.mutex_);
  if (bytes > cache_.limit_) return;
  Node* node = cache_.walk(*doc_, meshes_hash_, count, /*create=*/true);
  if (node->snap) {
    cache_.bytes_ -= node->snap->bytes;
    std::erase(cache_.kept_, node);
  }
  node->snap = std::move(snap);
  node->last_rebuild = serial_;
  node->last_tick = ++cache_.tick_;
  cache_.kept_.push_back(node);
  cache_.bytes_ += bytes;
  cache_.trim();
}

RebuildOutput rebuild_document_cached(const Document& doc, RebuildCache& cache, OverranFeatures overran) {
  DeriveSession session;
  RebuildState state;
  state.meshes = &doc.meshes;
  state.depth = 0;
  state.session = &session;
  RebuildOutput out;
  std::vector<std::string> keys;
  out.features.reserve(doc.features.size());
  RebuildCache::Run run = cache.begin(doc);
  const std::size_t done = run.restore(state, keys, out.features, session);
  // A feature failed for what befell earlier kernel processes would be kept as if it failed by itself, and every
  // later rebuild would take its failure from here: nothing from it on is kept, so the next rebuild runs it again.
  bool keeping = true;
  const KernelCachesForRebuild caches;
  for (std::size_t i = done; i < doc.features.size(); ++i) {
    run_feature_with_status(doc.features[i], state, keys, out.features, overran);
    if (fails_for_ended_processes(doc.features[i], overran)) keeping = false;
    if (keeping) run.keep(i + 1, state, keys, out.features, session.files_read());
  }
  finish_output(state, keys, session, out);
  return out;
}

RebuildCache& process_rebuild_cache() {
  // Made once and never destroyed: at exit its handles would be released after the registry itself.
  static RebuildCache* cache = [] {
    const double limit = rebuild_cache_setting();
    set_mesh_cache_limit(limit / 4);
    return new RebuildCache(limit - limit / 4);
  }();
  return *cache;
}

}  // namespace korvel
