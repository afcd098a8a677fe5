// Rebuilds that start from a kept state: the same bundle, byte for byte, as a rebuild from nothing after
// every kind of edit; the memory bound; rebuilds at once; part files whose change makes a state stale.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "estimate_check.h"
#include "fixture.h"
#include "kernel/occt.h"
#include "occt/bindings.h"
#include "occt/dressup.h"
#include "occt/refs.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_cache.h"
#include "temp_dir.h"

namespace korvel {
namespace {

constexpr double kRoomy = 256.0 * 1024 * 1024;

std::vector<std::string> feature_texts(const std::string& doc_text) {
  auto doc = document_from_json(doc_text);
  EXPECT_TRUE(doc.ok()) << doc.error();
  std::vector<std::string> texts;
  if (doc.ok())
    for (const auto& f : doc->features) texts.push_back(f.text);
  return texts;
}

std::string document_of(const std::vector<std::string>& texts) {
  std::string out = R"({"features":[)";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + texts[i];
  return out + "]}";
}

std::string cold(const std::string& doc) { return build_rebuild_bundle(doc, nullptr).value(); }

// One edit of a feature list.
struct Edit {
  enum Kind { original, change, suppress, swap, erase } kind;
  std::size_t at = 0;
  std::string from = {}, to = {};  // change: the first `from` in the feature's text becomes `to`
  std::size_t with = 0;            // swap: the other position
};

std::vector<std::string> edited(std::vector<std::string> texts, const Edit& e) {
  switch (e.kind) {
    case Edit::original:
      break;
    case Edit::change: {
      std::string& t = texts.at(e.at);
      const auto pos = t.find(e.from);
      EXPECT_NE(pos, std::string::npos) << e.from << " in " << t;
      if (pos != std::string::npos) t.replace(pos, e.from.size(), e.to);
      break;
    }
    case Edit::suppress:
      texts.at(e.at).insert(1, R"("suppressed":true,)");
      break;
    case Edit::swap:
      std::swap(texts.at(e.at), texts.at(e.with));
      break;
    case Edit::erase:
      texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(e.at));
      break;
  }
  return texts;
}

struct SequenceCase {
  const char* name;
  std::string document;  // the fixture's text
  Edit last, middle;     // a change of the last feature and of one in the middle
  std::size_t suppressed, swapped, swapped_with, deleted;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class CachedRebuild : public ::testing::TestWithParam<SequenceCase> {};

// The editing session of a dialog: each document rebuilt through the cache gives exactly the bundle a
// rebuild from nothing gives, and the session did reuse kept states.
TEST_P(CachedRebuild, GivesTheColdBundleAfterEveryEdit) {
  const SequenceCase& c = GetParam();
  const std::vector<std::string> texts = feature_texts(c.document);
  ASSERT_GT(texts.size(), 3u);
  const std::vector<Edit> session = {{Edit::original},
                                     c.last,
                                     c.middle,
                                     {Edit::original},  // undo back
                                     {Edit::suppress, c.suppressed},
                                     {Edit::swap, c.swapped, "", "", c.swapped_with},
                                     {Edit::erase, c.deleted},
                                     {Edit::original},
                                     c.last};
  const int before = occt_registry_count();
  {
    RebuildCache cache(kRoomy);
    std::size_t step = 0;
    for (const Edit& e : session) {
      const std::string doc = document_of(edited(texts, e));
      const std::string cached = build_rebuild_bundle(doc, &cache).value();
      EXPECT_EQ(cached, cold(doc)) << "step " << step;
      // The shares kept for the states' faces are the bits the faces give when integrated again now, so no
      // check on a body depends on which rebuilds came before.
      EXPECT_TRUE(face_shares_kept_hold().value()) << "step " << step;
      ++step;
    }
    const RebuildCacheStats s = cache.stats();
    EXPECT_GE(s.hits, session.size() - 1) << "every rebuild after the first shares at least its first feature";
    // The undo and the return to the original rebuild nothing at all.
    EXPECT_GE(s.features_reused, 2 * texts.size());
    EXPECT_EQ(occt_registry_count(), before + static_cast<int>(s.handles)) << "the kept states hold these";
  }
  EXPECT_EQ(occt_registry_count(), before) << "a dropped cache releases everything it held";
}

Edit change(std::size_t at, std::string from, std::string to) {
  return {Edit::change, at, std::move(from), std::move(to)};
}

// pattern_sources with a pattern of its hole and a mirror of its small block, which replay recorded tools.
std::string with_pattern_and_mirror() {
  std::string text = read_fixture("pattern_sources.json");
  return text.insert(
      text.rfind(']'),
      R"(,{"id":"pr","type":"patternRect","body":0,"features":["h1"],"dir1":[1,0,0],"count1":3,"spacing1":8})"
      R"(,{"id":"mi","type":"mirror","body":1,"origin":[0,0,0],"normal":[1,0,0],"merge":false})");
}

// A sheet: a face, two flanges, a cut through the face and a third flange; its pieces and flat pattern
// carry over from feature to feature.
std::string sheet_metal() {
  auto plane = [](const std::string& origin) {
    return R"("plane":{"origin":)" + origin + R"(,"xDir":[1,0,0],"normal":[0,0,1]})";
  };
  auto flange = [](const std::string& id, const std::string& p, const std::string& length) {
    return R"({"id":")" + id + R"(","type":"smFlange","edge":{"body":0,"p":)" + p + R"(},"angle":90,"length":)" +
           length + "}";
  };
  return R"({"features":[{"id":"s1","type":"sketch",)" + plane("[0,0,0]") +
         R"(,"regions":[{"loops":[[{"k":"line","a":[0,0],"b":[100,0]},{"k":"line","a":[100,0],"b":[100,50]},)"
         R"({"k":"line","a":[100,50],"b":[0,50]},{"k":"line","a":[0,50],"b":[0,0]}]]}]},)"
         R"({"id":"f1","type":"smFace","sketch":"s1","thickness":2,"bendRadius":2,"kFactor":0.44},)" +
         flange("fl1", "[100,25,2]", "20") + "," + flange("fl2", "[0,25,2]", "15") + R"(,{"id":"s2","type":"sketch",)" +
         plane("[0,0,2]") +
         R"(,"regions":[{"loops":[[{"k":"circle","c":[50,25],"r":10}]]}]},{"id":"c1","type":"smCut","sketch":"s2"},)" +
         flange("fl3", "[50,0,2]", "12") + "]}";
}

INSTANTIATE_TEST_SUITE_P(
    Documents, CachedRebuild,
    ::testing::Values(SequenceCase{"holes", read_fixture("holes.json"), change(8, R"("depth":5)", R"("depth":4)"),
                                   change(4, R"("cbDepth":2)", R"("cbDepth":3)"), 4, 5, 6, 3},
                      SequenceCase{"fillets_and_chamfers", read_fixture("fillet_and_chamfer.json"),
                                   change(10, R"("distance":0)", R"("distance":0.5)"),
                                   change(3, R"("radius":1)", R"("radius":1.5)"), 2, 2, 3, 8},
                      SequenceCase{"patterns_and_mirror", with_pattern_and_mirror(),
                                   change(7, R"("normal":[1,0,0])", R"("normal":[0,1,0])"),
                                   change(3, R"("distance":10)", R"("distance":6)"), 3, 4, 5, 2},
                      SequenceCase{"attached_sketch_moves", read_fixture("attach_face_moved.json"),
                                   change(3, R"("distance":5)", R"("distance":3)"),
                                   change(1, R"("distance":12)", R"("distance":14)"), 1, 2, 3, 1},
                      SequenceCase{"work_features_and_3d_sketch", read_fixture("work_features_and_3d_sketch.json"),
                                   change(6, "[1,1,1]", "[2,1,1]"), change(1, R"("distance":10)", R"("distance":12)"),
                                   1, 5, 6, 2},
                      SequenceCase{"references_found_again", read_fixture("refs_after_change.json"),
                                   change(6, R"("origin":[0,0,10])", R"("origin":[0,0,11])"),
                                   change(1, R"("distance":12)", R"("distance":9)"), 1, 2, 3, 1},
                      SequenceCase{"combine_removes_bodies", read_fixture("combine.json"),
                                   change(9, R"("tools":[4])", R"("tools":[1])"),
                                   change(5, R"("distance":5)", R"("distance":7)"), 6, 6, 7, 3},
                      SequenceCase{"sweeps", read_fixture("sweep_solids_and_surface.json"),
                                   change(6, R"("operation":"cut")", R"("operation":"join")"),
                                   change(3, "[10,0,10]", "[10,0,12]"), 2, 3, 4, 4},
                      SequenceCase{"sheet_metal", sheet_metal(), change(6, R"("length":12)", R"("length":16)"),
                                   change(2, R"("length":20)", R"("length":25)"), 3, 3, 4, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// A box drawn as the page stores it, with its curves (the edges' names are the curves' ids, which a pick
// follows), and a fillet of radius 2 on the picks.
std::string filleted_box(const std::string& picks) {
  const std::string box =
      R"({"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
      R"("geom":[{"id":"b","k":"line","a":[0,0],"b":[40,0]},)"
      R"({"id":"r","k":"line","a":[40,0],"b":[40,30]},{"id":"t","k":"line","a":[40,30],"b":[0,30]},)"
      R"({"id":"l","k":"line","a":[0,30],"b":[0,0]}],)"
      R"("regions":[{"loops":[[{"k":"line","a":[0,0],"b":[40,0]},)"
      R"({"k":"line","a":[40,0],"b":[40,30]},{"k":"line","a":[40,30],"b":[0,30]},)"
      R"({"k":"line","a":[0,30],"b":[0,0]}]]}]},)"
      R"({"id":"e1","type":"extrude","sketch":"s1","distance":10})";
  return R"({"features":[)" + box + R"(,{"id":"x","type":"fillet","radius":2,"edges":[)" + picks + "]}]}";
}

// Two documents that differ only in the name a pick resolved to are two documents: each rebuilt through one
// cache gives its own cold bundle, whichever came before it.
TEST(RebuildCacheNames, DocumentsDifferingOnlyInAPicksNameKeepTheirOwnResults) {
  const auto fillet = filleted_box;
  // The names of the front and the right top edge, as the page stores them.
  auto both = document_from_json(fillet(R"({"body":0,"p":[20,0,10]},{"body":0,"p":[40,15,10]})"));
  ASSERT_TRUE(both.ok());
  const RebuildOutput named = rebuild_document(*both);
  ASSERT_TRUE(named.features.back().picks && named.features.back().picks->size() == 2);
  const std::string front = named.features.back().picks->at(0).name, right = named.features.back().picks->at(1).name;
  ASSERT_NE(front, right);

  // The same point, once with the front edge's name and once with the right edge's.
  const std::string on_front = fillet(R"({"body":0,"p":[20,0,10],"name":")" + front + "\"}");
  const std::string on_right = fillet(R"({"body":0,"p":[20,0,10],"name":")" + right + "\"}");
  ASSERT_NE(cold(on_front), cold(on_right));
  RebuildCache cache(kRoomy);
  for (const std::string* doc : {&on_front, &on_right, &on_front, &on_right})
    EXPECT_EQ(build_rebuild_bundle(*doc, &cache).value(), cold(*doc));
}

// A bound below one state keeps nothing and the rebuild is still whole; a bound of a few states keeps
// no more than it allows, dropping the oldest.
TEST(RebuildCacheBound, KeepsNoMoreThanItsBound) {
  const std::string doc = read_fixture("holes.json");
  const std::string want = cold(doc);
  const int before = occt_registry_count();
  {
    RebuildCache tiny(1);
    EXPECT_EQ(build_rebuild_bundle(doc, &tiny).value(), want);
    EXPECT_EQ(build_rebuild_bundle(doc, &tiny).value(), want);
    const RebuildCacheStats s = tiny.stats();
    EXPECT_EQ(s.states, 0u);
    EXPECT_EQ(s.handles, 0u);
    EXPECT_EQ(occt_registry_count(), before);
  }
  RebuildCache roomy(kRoomy);
  ASSERT_EQ(build_rebuild_bundle(doc, &roomy).value(), want);
  const RebuildCacheStats all = roomy.stats();
  ASSERT_EQ(all.states, feature_texts(doc).size());
  // Room for about half the states: the later (most recently made) ones stay.
  const double half = all.bytes / 2;
  RebuildCache bounded(half);
  EXPECT_EQ(build_rebuild_bundle(doc, &bounded).value(), want);
  const RebuildCacheStats some = bounded.stats();
  EXPECT_GT(some.states, 0u);
  EXPECT_LT(some.states, all.states);
  EXPECT_LE(some.bytes, half);
  EXPECT_EQ(build_rebuild_bundle(doc, &bounded).value(), want);
  EXPECT_EQ(bounded.stats().features_reused, feature_texts(doc).size()) << "the last state is among those kept";
  // Lowering the bound drops states at once and releases their handles.
  bounded.set_limit(0);
  roomy.clear();
  EXPECT_EQ(bounded.stats().states, 0u);
  EXPECT_EQ(occt_registry_count(), before);
}

// Only what the last few rebuilds used or made is kept.
TEST(RebuildCacheBound, ForgetsDocumentsNoRecentRebuildTouched) {
  RebuildCache cache(kRoomy, /*rebuilds=*/2);
  const std::string a = read_fixture("holes.json"), b = read_fixture("combine.json"), c = read_fixture("split.json");
  for (const auto& doc : {a, b, c}) (void)build_rebuild_bundle(doc, &cache).value();
  const std::size_t before = cache.stats().features_reused;
  EXPECT_EQ(build_rebuild_bundle(a, &cache).value(), cold(a));
  EXPECT_EQ(cache.stats().features_reused, before) << "the first document's states were dropped";
  EXPECT_EQ(build_rebuild_bundle(c, &cache).value(), cold(c));
  EXPECT_EQ(cache.stats().features_reused, before + feature_texts(c).size());
}

// A feature failed without running because it ended earlier kernel processes (one stopped while it ran, or it ran
// past the time limit there) failed for what befell those processes, not for what it makes: nothing from it on is
// kept, and the next rebuild runs it again. Before, a feature blamed for a worker killed from outside stayed failed
// in every later rebuild of the worker that took its failure.
TEST(RebuildCacheEndedProcesses, AFeatureFailedForThemIsRunAgainByTheNextRebuild) {
  const std::string doc = read_fixture("holes.json");
  const std::vector<std::string> texts = feature_texts(doc);
  const std::size_t at = 3;  // the second hole
  const std::vector<std::string> ids{document_from_json(doc)->features.at(at).id};
  for (const bool crashed : {true, false}) {
    const OverranFeatures ended = crashed ? OverranFeatures({}, ids) : OverranFeatures(ids);
    RebuildCache cache(kRoomy);
    const std::string failed = build_rebuild_bundle(doc, &cache, ended).value();
    EXPECT_EQ(failed, build_rebuild_bundle(doc, nullptr, ended).value()) << crashed;
    EXPECT_NE(failed, cold(doc)) << crashed;
    EXPECT_EQ(cache.stats().states, at) << crashed << ": only the features before it";
    EXPECT_EQ(build_rebuild_bundle(doc, &cache).value(), cold(doc)) << crashed;
    EXPECT_EQ(cache.stats().features_reused, at) << crashed;
    EXPECT_EQ(cache.stats().states, texts.size()) << crashed;
  }
}

// Rebuilds of different documents, and of the same one, at once through one cache.
TEST(RebuildCacheConcurrency, RebuildsAtOnceGiveTheColdBundles) {
  const std::vector<std::string> docs = {read_fixture("holes.json"), read_fixture("combine.json"),
                                         read_fixture("fillet_and_chamfer.json"), with_pattern_and_mirror()};
  std::vector<std::string> want;
  for (const auto& d : docs) want.push_back(cold(d));
  const int before = occt_registry_count();
  {
    RebuildCache cache(kRoomy);
    constexpr int kThreads = 8, kRounds = 3;
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r)
          got[t].push_back(build_rebuild_bundle(docs[(t + r) % docs.size()], &cache).value());
      });
    for (auto& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t)
      for (int r = 0; r < kRounds; ++r) EXPECT_EQ(got[t][r], want[(t + r) % docs.size()]) << t << " " << r;
    EXPECT_GT(cache.stats().hits, 0u);
  }
  EXPECT_EQ(occt_registry_count(), before);
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void set_mtime(const std::string& path, std::int64_t sec) {
  const struct timespec times[2] = {{sec, 0}, {sec, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string cube_part(int size) {
  const std::string s = std::to_string(size);
  return R"({"features":[{"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
         R"("regions":[{"loops":[[{"k":"line","a":[0,0],"b":[)" +
         s + R"(,0]},{"k":"line","a":[)" + s + ",0],\"b\":[" + s + "," + s + R"(]},{"k":"line","a":[)" + s + "," + s +
         R"(],"b":[0,)" + s + R"(]},{"k":"line","a":[0,)" + s +
         R"(],"b":[0,0]}]]}]},{"id":"e1","type":"extrude","sketch":"s1","distance":)" + s + "}]}";
}

// A derived part file or a STEP file that changed (another time) makes every state after its feature stale;
// one that did not keeps them.
TEST(RebuildCacheFiles, AChangedPartOrStepFileIsReadAgain) {
  testing::TempDir dir;
  const std::string part = dir.file("part.json"), step = dir.file("plate.step");
  write_file(part, cube_part(10));
  set_mtime(part, 1'000'000);
  std::filesystem::copy_file(std::string(KORVEL_FIXTURES) + "/step/plate_with_hole.step", step);
  set_mtime(step, 1'000'000);
  const std::string doc = R"({"features":[{"id":"d1","type":"derive","path":")" + part +
                          R"("},{"id":"i1","type":"import","path":")" + step +
                          R"("},{"id":"w1","type":"workPoint","p":[1,2,3]}]})";
  RebuildCache cache(kRoomy);
  const std::string first = build_rebuild_bundle(doc, &cache).value();
  EXPECT_EQ(first, cold(doc));
  EXPECT_EQ(build_rebuild_bundle(doc, &cache).value(), first);
  EXPECT_EQ(cache.stats().features_reused, 3u) << "nothing changed: the whole document was kept";

  // The part file grows to a 12 mm cube.
  write_file(part, cube_part(12));
  set_mtime(part, 1'000'001);
  const std::string grown = build_rebuild_bundle(doc, &cache).value();
  EXPECT_NE(grown, first);
  EXPECT_EQ(grown, cold(doc));
  EXPECT_EQ(cache.stats().features_reused, 3u) << "no state before the derive to start from";

  // The STEP file is replaced by the part file's text (it no longer reads as STEP).
  write_file(step, cube_part(3));
  set_mtime(step, 1'000'002);
  const std::size_t reused = cache.stats().features_reused;
  const std::string broken = build_rebuild_bundle(doc, &cache).value();
  EXPECT_EQ(broken, cold(doc));
  EXPECT_NE(broken, grown);
  EXPECT_EQ(cache.stats().features_reused, reused + 1) << "the state after the derive was still good";

  // Gone altogether.
  std::filesystem::remove(part);
  EXPECT_EQ(build_rebuild_bundle(doc, &cache).value(), cold(doc));
}

std::string mesh_part(const std::string& top) {
  return R"({"features":[{"id":"ms","type":"meshSolid","mesh":"m1"},{"id":"w1","type":"workPoint","p":[1,2,3]}],)"
         R"("meshes":[{"id":"m1","positions":[0,0,0, 10,0,0, 10,10,0, 0,10,0, 0,0,)" +
         top + ", 10,0," + top + ", 10,10," + top + ", 0,10," + top +
         R"(],"indices":[0,2,1, 0,3,2, 4,5,6, 4,6,7, 0,1,5, 0,5,4, 3,7,6, 3,6,2, 0,4,7, 0,7,3, 1,2,6, 1,6,5]}]})";
}

// A rebuild of a part made from a mesh that did not change starts after the mesh's solid; a mesh with one
// coordinate moved is made into a solid again.
TEST(RebuildCacheMeshes, AnUnchangedMeshKeepsItsSolid) {
  RebuildCache cache(kRoomy);
  const std::string doc = mesh_part("10");
  EXPECT_EQ(build_rebuild_bundle(doc, &cache).value(), cold(doc));
  EXPECT_EQ(build_rebuild_bundle(doc, &cache).value(), cold(doc));
  EXPECT_EQ(cache.stats().features_reused, 2u);
  const std::string taller = mesh_part("10.5");
  EXPECT_EQ(build_rebuild_bundle(taller, &cache).value(), cold(taller));
  EXPECT_EQ(cache.stats().features_reused, 2u) << "nothing kept of another mesh";
  EXPECT_EQ(build_rebuild_bundle(doc, &cache).value(), cold(doc));
  EXPECT_EQ(cache.stats().features_reused, 4u) << "the first mesh's states are still there";
}

// A mesh box 20 x 30 x 10, its top a fan of four triangles, dressed by `dress`, a feature after its solid.
std::string dressed_mesh_box(const std::string& dress) {
  return R"({"features":[{"id":"ms","type":"meshSolid","mesh":"m1"},)" + dress +
         R"(],"meshes":[{"id":"m1","positions":[0,0,0, 20,0,0, 20,30,0, 0,30,0, 0,0,10, 20,0,10, 20,30,10, 0,30,10, )"
         R"(10,15,10],"indices":[4,5,8, 5,6,8, 6,7,8, 7,4,8, 0,2,1, 0,3,2, 0,1,5, 0,5,4, 1,2,6, 1,6,5, 2,3,7, 2,7,6, )"
         R"(3,0,4, 3,4,7]}]})";
}

// A shell wrote into the solid it was given, which the cache keeps for the next rebuild: a chamfer of that solid's
// bottom edge then failed after a shell that opened the bottom, though it builds from nothing.
TEST(RebuildCacheDressUps, ShellLeavesTheKeptSolidAsItWas) {
  const std::string shell =
      dressed_mesh_box(R"({"id":"x","type":"shell","faces":[{"body":0,"p":[10,15,0]}],"thickness":2})");
  const std::string chamfer =
      dressed_mesh_box(R"({"id":"x","type":"chamfer","edges":[{"body":0,"p":[10,0,0]}],"distance":0.5})");
  RebuildCache cache(kRoomy);
  for (const std::string* doc : {&shell, &chamfer, &shell, &chamfer})
    EXPECT_EQ(build_rebuild_bundle(*doc, &cache).value(), cold(*doc));
  EXPECT_GE(cache.stats().features_reused, 3u) << "the mesh's solid was not taken from the cache";
}

RebuildOutput rebuilt(const std::string& text, RebuildCache& cache) {
  auto doc = document_from_json(text);
  EXPECT_TRUE(doc.ok()) << doc.error();
  return rebuild_document_cached(*doc, cache);
}

std::size_t shares_kept(const ShapeHandle* of) {
  auto n = face_shares_kept(of);
  EXPECT_TRUE(n.ok()) << n.error();
  return n.ok() ? *n : 0;
}

// The shares of a body's faces stay between rebuilds while a kept state holds the body, and go with the state:
// when later rebuilds push it out, when the cache is emptied.
TEST(RebuildCacheFaceShares, GoWithTheStateThatHoldsTheirBody) {
  RebuildCache cache(kRoomy, /*rebuilds=*/1);
  const RebuildOutput first = rebuilt(read_fixture("fillet_and_chamfer.json"), cache);
  ASSERT_FALSE(first.bodies.empty());
  const std::size_t first_faces = shares_kept(&first.bodies.back());
  EXPECT_GT(first_faces, 0u) << "the last state's body keeps its faces' shares";
  EXPECT_EQ(shares_kept(&first.bodies.back()), first_faces);
  // Only the last rebuild's states stay: the first document's go, and their faces' shares with them.
  const RebuildOutput second = rebuilt(read_fixture("holes.json"), cache);
  ASSERT_FALSE(second.bodies.empty());
  EXPECT_EQ(shares_kept(&first.bodies.back()), 0u);
  EXPECT_GT(shares_kept(&second.bodies.back()), 0u);
  cache.clear();
  EXPECT_EQ(shares_kept(nullptr), 0u) << "an emptied cache keeps no face's share";
  {
    RebuildCache other(kRoomy);
    (void)rebuilt(read_fixture("holes.json"), other);
    EXPECT_GT(shares_kept(nullptr), 0u);
  }
  EXPECT_EQ(shares_kept(nullptr), 0u) << "a cache gone keeps no face's share";
}

// With the cache off, or a rebuild through no cache, nothing is kept past the rebuild.
TEST(RebuildCacheFaceShares, NoneStayWithoutKeptStates) {
  RebuildCache off(0);
  const RebuildOutput out = rebuilt(read_fixture("fillet_and_chamfer.json"), off);
  ASSERT_FALSE(out.bodies.empty());
  EXPECT_EQ(off.stats().states, 0u);
  EXPECT_EQ(shares_kept(nullptr), 0u);
  EXPECT_FALSE(build_rebuild_bundle(read_fixture("holes.json"), nullptr).value().empty());
  EXPECT_EQ(shares_kept(nullptr), 0u);
}

// After edits that start from kept states, each body's estimate (made of shares kept from earlier rebuilds and of
// the new faces' own) still lies within its margin of the whole integral, with the area bit for bit.
TEST(RebuildCacheFaceShares, EstimatesAfterACachedEditStayWithinTheirMargin) {
  const std::vector<std::string> texts = feature_texts(read_fixture("fillet_and_chamfer.json"));
  ASSERT_GT(texts.size(), 10u);
  RebuildCache cache(kRoomy);
  const Edit session[] = {{Edit::original},
                          change(10, R"("distance":0)", R"("distance":0.5)"),
                          change(3, R"("radius":1)", R"("radius":1.5)"),
                          {Edit::original}};
  std::size_t step = 0;
  for (const Edit& e : session) {
    const RebuildOutput out = rebuilt(document_of(edited(texts, e)), cache);
    ASSERT_FALSE(out.bodies.empty());
    for (const ShapeHandle& body : out.bodies) {
      EXPECT_GT(shares_kept(&body), 0u) << "step " << step;
      SCOPED_TRACE("step " + std::to_string(step));
      testing::expect_estimates_hold(body, /*decided=*/true, /*thick=*/false);
    }
    ++step;
  }
  EXPECT_GE(cache.stats().features_reused, texts.size()) << "the edits started from kept states";
}

// A worker that went through an editing session gives each document exactly the bundle a fresh worker (no cache,
// no face kept) gives it.
TEST(RebuildCacheFaceShares, AWarmWorkerGivesAFreshWorkersBundles) {
  const std::vector<std::string> texts = feature_texts(read_fixture("fillet_and_chamfer.json"));
  ASSERT_GT(texts.size(), 10u);
  const Edit session[] = {{Edit::original},
                          change(10, R"("distance":0)", R"("distance":0.5)"),
                          change(3, R"("radius":1)", R"("radius":1.5)"),
                          {Edit::suppress, 2},
                          {Edit::original},
                          change(10, R"("distance":0)", R"("distance":0.5)")};
  std::vector<std::string> warm;
  {
    RebuildCache cache(kRoomy);
    for (const Edit& e : session) warm.push_back(build_rebuild_bundle(document_of(edited(texts, e)), &cache).value());
  }
  for (std::size_t step = 0; step < warm.size(); ++step) {
    forget_face_shares();
    RebuildCache fresh(kRoomy);
    EXPECT_EQ(build_rebuild_bundle(document_of(edited(texts, session[step])), &fresh).value(), warm[step])
        << "step " << step;
  }
}

int blends_kept_now() {
  auto kept = blends_kept();
  EXPECT_TRUE(kept.ok()) << kept.error();
  return kept.ok() ? kept->kept : -1;
}

long long blends_taken() {
  auto kept = blends_kept();
  EXPECT_TRUE(kept.ok()) << kept.error();
  return kept.ok() ? kept->taken : -1;
}

// A fillet whose pick finds the same edge another way (by its name, by another point on it) is rebuilt from the
// kept state before it without blending again, and gives exactly the bundle of a rebuild from nothing.
TEST(RebuildCacheBlends, APickFindingTheSameEdgeAnotherWayTakesTheKeptBlend) {
  auto plain = document_from_json(filleted_box(R"({"body":0,"p":[20,0,10]})"));
  ASSERT_TRUE(plain.ok());
  const RebuildOutput named = rebuild_document(*plain);
  ASSERT_TRUE(named.features.back().picks && named.features.back().picks->size() == 1);
  const std::string front = named.features.back().picks->at(0).name;
  const std::vector<std::string> docs = {filleted_box(R"({"body":0,"p":[20,0,10]})"),
                                         filleted_box(R"({"body":0,"p":[20,0,10],"name":")" + front + "\"}"),
                                         filleted_box(R"({"body":0,"p":[35,0,10]})")};
  // The names on the round face, a face beside it and one away from it.
  const auto names_of = [](const RebuildOutput& out) {
    std::vector<std::optional<std::string>> names;
    for (const Vec3& p : {Vec3{20, 0.586, 9.414}, Vec3{20, 15, 10}, Vec3{40, 15, 5}})
      names.push_back(out.bodies.empty() ? std::nullopt : element_name_at(out.bodies[0], SnapKind::Face, p));
    return names;
  };
  std::vector<std::string> want;
  std::vector<std::vector<std::optional<std::string>>> want_names;
  for (const std::string& doc : docs) {
    want.push_back(cold(doc));
    auto parsed = document_from_json(doc);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    want_names.push_back(names_of(rebuild_document(*parsed)));
    ASSERT_NE(want_names.back().front(), std::nullopt) << "the round face has no name";
  }
  RebuildCache cache(kRoomy);
  const long long taken = blends_taken();
  for (std::size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(build_rebuild_bundle(docs[i], &cache).value(), want[i]) << "document " << i;
    // Rebuilt again whole from the cache: the body the bundle came from.
    EXPECT_EQ(names_of(rebuilt(docs[i], cache)), want_names[i]) << "document " << i;
  }
  EXPECT_EQ(blends_taken(), taken + 2) << "the fillet of the same edge was built again";
  EXPECT_GE(cache.stats().features_reused, 2u * 2 + 3 * 3) << "the edits started from kept states";
}

// The kept fillets and chamfers go with the states that hold the bodies they were built on: when later rebuilds
// push the states out, when the cache is emptied, cut down or gone; with no state kept, none stay past a rebuild.
TEST(RebuildCacheBlends, GoWithTheStateThatHoldsTheirBody) {
  const std::string filleted = filleted_box(R"({"body":0,"p":[20,0,10]})");
  RebuildCache cache(kRoomy, /*rebuilds=*/1);
  (void)rebuilt(filleted, cache);
  EXPECT_GT(blends_kept_now(), 0) << "the state before the fillet keeps it";
  (void)rebuilt(read_fixture("holes.json"), cache);
  EXPECT_EQ(blends_kept_now(), 0) << "pushed out with the states";
  (void)rebuilt(filleted, cache);
  EXPECT_GT(blends_kept_now(), 0);
  cache.clear();
  EXPECT_EQ(blends_kept_now(), 0) << "an emptied cache keeps no blend";
  (void)rebuilt(filleted, cache);
  EXPECT_GT(blends_kept_now(), 0);
  cache.set_limit(0);
  EXPECT_EQ(blends_kept_now(), 0) << "a cache cut down to nothing keeps no blend";
  {
    RebuildCache other(kRoomy);
    (void)rebuilt(read_fixture("fillet_and_chamfer.json"), other);
    EXPECT_GT(blends_kept_now(), 0);
  }
  EXPECT_EQ(blends_kept_now(), 0) << "a cache gone keeps no blend";
  (void)rebuilt(read_fixture("fillet_and_chamfer.json"), cache);
  EXPECT_EQ(cache.stats().states, 0u);
  EXPECT_EQ(blends_kept_now(), 0) << "the cache off keeps no blend";
  EXPECT_FALSE(build_rebuild_bundle(filleted, nullptr).value().empty());
  EXPECT_EQ(blends_kept_now(), 0) << "a rebuild through no cache keeps no blend";
}

TEST(RebuildCacheSetting, MegabytesFromTheEnvironment) {
  constexpr double mb = 1024.0 * 1024;
  const std::pair<const char*, double> cases[] = {{nullptr, 512 * mb}, {"", 512 * mb},     {"0", 0},
                                                  {"64", 64 * mb},     {"0.5", 0.5 * mb},  {"-1", 512 * mb},
                                                  {"lots", 512 * mb},  {"12MB", 512 * mb}, {"nan", 512 * mb}};
  for (const auto& [text, want] : cases) {
    if (text == nullptr) {
      ::unsetenv("KORVEL_REBUILD_CACHE_MB");
    } else {
      ::setenv("KORVEL_REBUILD_CACHE_MB", text, 1);
    }
    EXPECT_EQ(rebuild_cache_setting(), want) << (text ? text : "unset");
  }
  ::unsetenv("KORVEL_REBUILD_CACHE_MB");
}

// The process's own cache is the command's: the handles it holds are counted apart by the leak checks.
TEST(RebuildCacheProcess, TheCommandsCacheHoldsOnlyWhatItCounts) {
  const std::string doc = read_fixture("holes.json");
  RebuildCache& cache = process_rebuild_cache();
  const int before = occt_registry_count() - static_cast<int>(cache.handles());
  EXPECT_EQ(build_rebuild_bundle(doc).value(), cold(doc));
  EXPECT_EQ(build_rebuild_bundle(doc).value(), cold(doc));
  EXPECT_GT(cache.handles(), 0u);
  EXPECT_EQ(occt_registry_count() - static_cast<int>(cache.handles()), before);
  cache.clear();
  EXPECT_EQ(occt_registry_count(), before);
}

}  // namespace
}  // namespace korvel
