// A generated table of edits that insert, delete, reorder or move members of a list a name could count in:
// sketch curves on a picked line, hole centres, sketch-pattern points, rectangular and circular counts, regions,
// form cages, meshes, re-pointed imports, sweep paths and rib lines; and edits that move the element itself: a
// mirror's plane or its source, a grid's spacing, a sheet's flange and base, a body added, suppressed or removed
// earlier in the list. Then a family for every other kind that makes faces (revolve, loft, patches stitched, pipe,
// coil, emboss, derive, draft, thread, split, combine, move, thicken, delete face, sheet cut, contour and loft):
// its part built from one number, which changes, or a body of its own added, suppressed or removed before it. Each case
// builds a part whose fillet, chamfer or shell picks one element by its point, stores the names (and the body's key)
// its first rebuild reported as the page does, makes one random edit, and rebuilds. The result must be the edited part
// picked fresh on the same element (by its point, where the edit left it, without a name), or a loud failure of the
// picking feature: never a part built on another element; and no feature's builder gives a name twice, nor does any
// part rebuilt carry one name on two elements of a body. Seeded, so every run makes the same cases.
#include <gtest/gtest.h>
#include <sched.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json/writer.h"
#include "kernel/naming/name_watch.h"
#include "model/document.h"
#include "model/kinds.h"
#include "occt/ref_geometry.h"
#include "occt/refs.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_cache.h"

namespace korvel {
namespace {

// ---------------------------------------------------------------- document text

std::string num(double v) {
  std::ostringstream o;
  o.precision(15);
  o << v;
  return o.str();
}
std::string v2(double x, double y) { return "[" + num(x) + "," + num(y) + "]"; }
std::string v3(double x, double y, double z) { return "[" + num(x) + "," + num(y) + "," + num(z) + "]"; }
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}
std::string doc(const std::vector<std::string>& features, const std::string& meshes = "") {
  return R"({"features":[)" + joined(features) + R"(],"meshes":[)" + meshes + "]}";
}
std::string plane(double z) { return R"({"origin":[0,0,)" + num(z) + R"(],"xDir":[1,0,0],"normal":[0,0,1]})"; }
// The plane y = y0 whose sketch y runs along z.
std::string upright(double y0) { return R"({"origin":[0,)" + num(y0) + R"(,0],"xDir":[1,0,0],"normal":[0,-1,0]})"; }

using Pt = std::pair<double, double>;
std::string line_seg(Pt a, Pt b) {
  return R"({"k":"line","a":)" + v2(a.first, a.second) + R"(,"b":)" + v2(b.first, b.second) + "}";
}
std::string line_geom(const std::string& id, Pt a, Pt b) {
  return R"({"id":")" + id + R"(","k":"line","a":)" + v2(a.first, a.second) + R"(,"b":)" + v2(b.first, b.second) + "}";
}
std::string loop(const std::vector<Pt>& pts) {
  std::vector<std::string> segs;
  for (size_t i = 0; i < pts.size(); ++i) segs.push_back(line_seg(pts[i], pts[(i + 1) % pts.size()]));
  return "[" + joined(segs) + "]";
}
std::string region(const std::vector<Pt>& pts) { return R"({"loops":[)" + loop(pts) + "]}"; }
std::string circle_region(double cx, double cy, double r) {
  return R"({"loops":[[{"k":"circle","c":)" + v2(cx, cy) + R"(,"r":)" + num(r) + "}]]}";
}
std::string sketch(const std::string& id, const std::string& on, const std::vector<std::string>& geom,
                   const std::vector<std::string>& regions) {
  return R"({"id":")" + id + R"(","type":"sketch","plane":)" + on + R"(,"geom":[)" + joined(geom) + R"(],"regions":[)" +
         joined(regions) + "]}";
}
std::vector<Pt> rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
std::string extrude(const std::string& id, const std::string& sk, double d, const std::string& op,
                    const std::string& more = "") {
  return R"({"id":")" + id + R"(","type":"extrude","sketch":")" + sk + R"(","distance":)" + num(d) +
         R"(,"operation":")" + op + "\"" + more + "}";
}
std::string plate(double w, double h, double t) {
  return sketch("s1", plane(0), {}, {region(rect(0, 0, w, h))}) + "," + extrude("e1", "s1", t, "new");
}
// A through cut of a circle on the plate's top at z.
std::string round_cut(double cx, double cy, double r, double z) {
  return sketch("s2", plane(z), {R"({"id":"k","k":"circle","c":)" + v2(cx, cy) + R"(,"r":)" + num(r) + "}"},
                {circle_region(cx, cy, r)}) +
         "," + extrude("e2", "s2", z, "cut", R"(,"through":true,"reverse":true)");
}

// ---------------------------------------------------------------- a case

// The picking feature's one pick, by its point on the element meant (and the direction the page stores).
struct Pick {
  double p[3];
  double d[3];
};

// The picking feature: a dress-up of the pick's edge or face, or a work plane standing on the pick's face.
enum class Dress { fillet, chamfer, shell, draft, plane };

struct Case {
  std::string family;
  std::string edit;                                               // what the edit did, for a failure's message
  std::function<std::string(const std::string&x)> before, after;  // the part with the picking feature "x"
  Dress dress = Dress::chamfer;
  double size = 0.5;
  Pick pick{};
  // Where the element meant lies after the edit, when the edit moves it; and the place of its body in the list
  // before and after the edit.
  std::optional<Pick> moved;
  int body = 0, body_after = 0;
  // The edit leaves every body as it was: the part before it is the part after it, picked fresh.
  bool same_shape = false;
};

std::string pick_text(const Pick& k, const std::string& name, int body = 0, const std::string& key = "") {
  std::string out = R"({"body":)" + std::to_string(body);
  if (!key.empty()) out += R"(,"bodyKey":)" + json_quote(key);
  out += R"(,"p":)" + v3(k.p[0], k.p[1], k.p[2]) + R"(,"d":)" + v3(k.d[0], k.d[1], k.d[2]);
  if (!name.empty()) out += R"(,"name":)" + json_quote(name);
  return out + "}";
}

std::string dress_text(const Case& c, const std::string& pick) {
  switch (c.dress) {
    case Dress::fillet:
      return R"({"id":"x","type":"fillet","edges":[)" + pick + R"(],"radius":)" + num(c.size) + "}";
    case Dress::chamfer:
      return R"({"id":"x","type":"chamfer","edges":[)" + pick + R"(],"distance":)" + num(c.size) + "}";
    case Dress::shell:
      return R"({"id":"x","type":"shell","faces":[)" + pick + R"(],"thickness":)" + num(c.size) + "}";
    case Dress::draft:
      return R"({"id":"x","type":"draft","faces":[)" + pick + R"(],"pull":[0,0,1],"angle":)" + num(c.size) +
             R"(,"fixedOrigin":[0,0,0],"fixedNormal":[0,0,1]})";
    case Dress::plane:
      return R"({"id":"x","type":"workPlane","baseSrc":{"el":"face",)" + pick.substr(1) +
             R"(,"axisSrc":null,"origin":[0,0,0],"normal":[0,0,1]})";
  }
  return {};
}

struct Rng {
  std::mt19937 g;
  explicit Rng(std::uint32_t seed) : g(seed) {}
  int below(int n) { return static_cast<int>(g() % static_cast<std::uint32_t>(n)); }
  template <class T>
  const T& of(const std::vector<T>& list) {
    return list[static_cast<size_t>(below(static_cast<int>(list.size())))];
  }
  template <class T>
  void shuffle(std::vector<T>& list) {
    for (size_t i = list.size(); i > 1; --i)
      std::swap(list[i - 1], list[static_cast<size_t>(below(static_cast<int>(i)))]);
  }
};

void set(Pick& k, double x, double y, double z, double dx, double dy, double dz) { k = Pick{{x, y, z}, {dx, dy, dz}}; }

// A pick on a box [0, w] x [0, d] x [0, h] for the case's dress-up: the middle of one of its faces (a shell), or
// of one of its edges.
void pick_on_box(Rng& r, Case& c, double w, double d, double h) {
  if (c.dress == Dress::shell) {
    const int f = r.below(6);
    const double s = f % 2 == 0 ? -1 : 1, at = f % 2 == 0 ? 0 : 1;
    if (f < 2)
      set(c.pick, w * at, d / 2, h / 2, s, 0, 0);
    else if (f < 4)
      set(c.pick, w / 2, d * at, h / 2, 0, s, 0);
    else
      set(c.pick, w / 2, d / 2, h * at, 0, 0, s);
    return;
  }
  const int e = r.below(12);
  const double u = (e % 4 & 1) ? 1 : 0, v = (e % 4 & 2) ? 1 : 0;
  if (e < 4)
    set(c.pick, w / 2, d * u, h * v, 1, 0, 0);
  else if (e < 8)
    set(c.pick, w * u, d / 2, h * v, 0, 1, 0);
  else
    set(c.pick, w * u, d * v, h / 2, 0, 0, 1);
}

// ---------------------------------------------------------------- the families

// A plate 100 x 100 x 10 about the axis with a hole at 30 from it, turned `count` times over `angle`; a chamfer
// on the rim of one copy, found by its angle. The count changes.
Case circular_count(Rng& r) {
  const int n = 2 + r.below(7);
  int m = 2 + r.below(7);
  if (m == n) m = n == 8 ? 2 : n + 1;
  const double angle = r.below(3) == 0 ? 180 : 360;
  const int k = r.below(n);  // 0: the hole itself
  const double step = angle == 360 ? 360.0 / n : 180.0 / (n - 1);
  const double th = k * step * std::acos(-1.0) / 180;
  Case c{"circular count", std::to_string(n) + " to " + std::to_string(m) + " over " + num(angle)};
  set(c.pick, 34 * std::cos(th), 34 * std::sin(th), 10, -std::sin(th), std::cos(th), 0);
  const auto part = [angle](int count) {
    return [angle, count](const std::string& x) {
      return doc(
          {sketch("s1", plane(0), {}, {region(rect(-50, -50, 50, 50))}), extrude("e1", "s1", 10, "new"),
           round_cut(30, 0, 4, 10),
           R"({"id":"p1","type":"patternCirc","body":0,"features":["e2"],"origin":[0,0,0],"axis":[0,0,1],"count":)" +
               std::to_string(count) + R"(,"angle":)" + num(angle) + "}",
           x});
    };
  };
  c.before = part(n);
  c.after = part(m);
  return c;
}

// A plate 100 x 60 with a hole copied in columns 20 apart along x and rows 20 apart along y; a chamfer on the
// rim of one copy. The count of columns or of rows changes.
Case rectangular_count(Rng& r) {
  const int a = 1 + r.below(4), b = 1 + r.below(3);
  const int i = r.below(a), j = r.below(b);
  int a2 = a, b2 = b;
  if (r.below(2) == 0) {
    a2 = 1 + r.below(4);
    if (a2 == a) a2 = a == 4 ? 1 : a + 1;
  } else {
    b2 = 1 + r.below(3);
    if (b2 == b) b2 = b == 3 ? 1 : b + 1;
  }
  Case c{"rectangular count",
         std::to_string(a) + "x" + std::to_string(b) + " to " + std::to_string(a2) + "x" + std::to_string(b2)};
  set(c.pick, 13 + 20 * i, 10 + 20 * j, 10, 0, 1, 0);
  const auto part = [](int cols, int rows) {
    return [cols, rows](const std::string& x) {
      return doc({plate(100, 60, 10), round_cut(10, 10, 3, 10),
                  R"({"id":"p1","type":"patternRect","body":0,"features":["e2"],"dir1":[1,0,0],"count1":)" +
                      std::to_string(cols) + R"(,"spacing1":20,"dir2":[0,1,0],"count2":)" + std::to_string(rows) +
                      R"(,"spacing2":20})",
                  x});
    };
  };
  c.before = part(a, b);
  c.after = part(a2, b2);
  return c;
}

const std::vector<double> kSlots{10, 25, 40, 55, 70, 85};

std::vector<double> free_slots(const std::vector<double>& used, const std::vector<double>& all) {
  std::vector<double> out;
  for (double s : all)
    if (std::find(used.begin(), used.end(), s) == used.end()) out.push_back(s);
  return out;
}

// What an edit of a list does to it, keeping the member `keep`: one of another member deleted, a new member
// inserted anywhere, two members swapped, another member moved to a free place.
template <class T>
std::string edit_list(Rng& r, std::vector<T>& list, const T& keep, const std::function<bool(T&)>& fresh_member,
                      const std::function<bool(T&)>& move, std::size_t first = 0) {
  std::vector<size_t> others;
  for (size_t q = first; q < list.size(); ++q)
    if (!(list[q] == keep)) others.push_back(q);
  for (int tries = 0; tries < 8; ++tries) {
    switch (r.below(4)) {
      case 0:
        if (others.empty()) break;
        list.erase(list.begin() + static_cast<long>(r.of(others)));
        return "a member deleted";
      case 1: {
        T added{};
        if (!fresh_member(added)) break;
        const auto at = first + static_cast<size_t>(r.below(static_cast<int>(list.size() - first) + 1));
        list.insert(list.begin() + static_cast<long>(at), added);
        return "a member inserted at " + std::to_string(at);
      }
      case 2: {
        if (list.size() - first < 2) break;
        const size_t u = first + static_cast<size_t>(r.below(static_cast<int>(list.size() - first)));
        size_t v = first + static_cast<size_t>(r.below(static_cast<int>(list.size() - first)));
        if (u == v) v = u + 1 < list.size() ? u + 1 : first;
        std::swap(list[u], list[v]);
        return "members " + std::to_string(u) + " and " + std::to_string(v) + " swapped";
      }
      case 3:
        if (others.empty()) break;
        if (!move(list[r.of(others)])) break;
        return "a member moved";
    }
  }
  std::reverse(list.begin() + static_cast<long>(first), list.end());
  return "the list reversed";
}

// A plate 100 x 30 with holes placed by clicked centres; a chamfer on the rim of one of them.
Case hole_centres(Rng& r) {
  std::vector<double> xs = kSlots;
  r.shuffle(xs);
  xs.resize(static_cast<size_t>(2 + r.below(4)));
  const double x0 = r.of(xs);
  std::vector<double> after = xs;
  const auto fresh = [&](double& v) {
    const auto f = free_slots(after, kSlots);
    if (f.empty()) return false;
    v = r.of(f);
    return true;
  };
  Case c{"hole centres", edit_list<double>(r, after, x0, fresh, fresh)};
  set(c.pick, x0 + 3, 15, 10, 0, 1, 0);
  const auto part = [](std::vector<double> centres) {
    return [centres](const std::string& x) {
      std::vector<std::string> ps;
      for (double v : centres) ps.push_back(v3(v, 15, 10));
      return doc(
          {plate(100, 30, 10),
           R"({"id":"h1","type":"hole","body":0,"normal":[0,0,1],"diameter":6,"depth":0,"through":true,"positions":[)" +
               joined(ps) + "]}",
           x});
    };
  };
  c.before = part(xs);
  c.after = part(after);
  return c;
}

// A sketch point: its id and where it lies along x.
struct Point {
  std::string id;
  double x = 0;
  bool operator==(const Point& o) const { return id == o.id; }
};

// A plate 110 x 30 with a hole at x 10 copied by a sketch pattern to the other points of a sketch; a chamfer on
// the rim of one copy (or of the hole itself).
Case sketch_pattern(Rng& r) {
  const std::vector<double> slots{30, 50, 70, 90};
  std::vector<double> xs = slots;
  r.shuffle(xs);
  xs.resize(static_cast<size_t>(1 + r.below(4)));
  std::vector<Point> points{{"base", 10}};
  int next = 0;
  for (double v : xs) points.push_back({"q" + std::to_string(next++), v});
  const Point meant = r.of(points);
  std::vector<Point> after = points;
  const auto used = [&] {
    std::vector<double> u;
    for (const auto& p : after) u.push_back(p.x);
    return free_slots(u, slots);
  };
  const auto fresh = [&](Point& p) {
    const auto f = used();
    if (f.empty()) return false;
    p = {"q" + std::to_string(next++), r.of(f)};
    return true;
  };
  const auto move = [&](Point& p) {
    const auto f = used();
    if (f.empty()) return false;
    p.x = r.of(f);
    return true;
  };
  Case c{"sketch pattern points", edit_list<Point>(r, after, meant, fresh, move, 1)};
  set(c.pick, meant.x + 3, 15, 10, 0, 1, 0);
  const auto part = [](std::vector<Point> pts) {
    return [pts](const std::string& x) {
      std::vector<std::string> geom;
      for (const auto& p : pts) geom.push_back(R"({"id":")" + p.id + R"(","k":"point","a":)" + v2(p.x, 15) + "}");
      return doc({plate(110, 30, 10), round_cut(10, 15, 3, 10), sketch("s3", plane(10), geom, {}),
                  R"({"id":"p1","type":"patternSketch","body":0,"features":["e2"],"sketch":"s3"})", x});
    };
  };
  c.before = part(points);
  c.after = part(after);
  return c;
}

// A plate 100 x 30 with square bosses joined on its top from the regions of one sketch of loops alone; a
// chamfer on one boss's top front edge. Regions are inserted (and not extruded), reordered or deleted.
Case regions(Rng& r) {
  const std::vector<double> slots{5, 25, 45, 65, 85};
  struct Square {
    double x = 0;
    bool extruded = true;
    bool operator==(const Square& o) const { return x == o.x; }
  };
  std::vector<double> xs = slots;
  r.shuffle(xs);
  xs.resize(static_cast<size_t>(2 + r.below(3)));
  std::vector<Square> before;
  for (double v : xs) before.push_back({v, true});
  const Square meant = r.of(before);
  std::vector<Square> after = before;
  const auto free_x = [&] {
    std::vector<double> u;
    for (const auto& q : after) u.push_back(q.x);
    return free_slots(u, slots);
  };
  const auto fresh = [&](Square& q) {
    const auto f = free_x();
    if (f.empty()) return false;
    q = {r.of(f), false};
    return true;
  };
  const auto no_move = [](Square&) { return false; };
  Case c{"regions", edit_list<Square>(r, after, meant, fresh, no_move)};
  c.dress = Dress::chamfer;
  c.size = 1;
  set(c.pick, meant.x + 5, 10, 20, 1, 0, 0);
  const auto part = [](std::vector<Square> squares) {
    return [squares](const std::string& x) {
      std::vector<std::string> loops, chosen;
      for (size_t i = 0; i < squares.size(); ++i) {
        loops.push_back(region(rect(squares[i].x, 10, squares[i].x + 10, 20)));
        if (squares[i].extruded) chosen.push_back(std::to_string(i));
      }
      return doc({plate(100, 30, 10), sketch("s2", plane(10), {}, loops),
                  extrude("e2", "s2", 10, "join", R"(,"regions":[)" + joined(chosen) + "]"), x});
    };
  };
  c.before = part(before);
  c.after = part(after);
  return c;
}

// A block 100 x 20 x 10 whose top line, one sketch curve, is cut by notches 5 deep in some of five places; a
// fillet on the top edge of one piece of that line between notches. Notches are added or moved elsewhere than
// the piece, deleted, or the curves listed in another order.
Case line_pieces(Rng& r) {
  const std::vector<double> slots{10, 30, 50, 70, 85};  // each notch 5 wide from there
  std::vector<double> notches = slots;
  r.shuffle(notches);
  notches.resize(static_cast<size_t>(1 + r.below(3)));
  std::sort(notches.begin(), notches.end());
  // The pieces of the top between notches; one is picked.
  std::vector<std::pair<double, double>> gaps;
  double from = 0;
  for (double n : notches) {
    gaps.push_back({from, n});
    from = n + 5;
  }
  gaps.push_back({from, 100});
  const auto gap = r.of(gaps);
  const double xm = (gap.first + gap.second) / 2;
  std::vector<double> after = notches;
  const auto outside = [&] {
    std::vector<double> f;
    for (double s : free_slots(after, slots))
      if (s + 5 <= gap.first || s >= gap.second) f.push_back(s);
    return f;
  };
  const auto fresh = [&](double& v) {
    const auto f = outside();
    if (f.empty()) return false;
    v = r.of(f);
    return true;
  };
  Case c{"sketch line pieces", edit_list<double>(r, after, -1.0, fresh, fresh)};
  const bool shuffled = r.below(3) == 0;
  if (shuffled) c.edit += ", curves listed anew";
  c.dress = Dress::fillet;
  c.size = 1;
  set(c.pick, xm, 20, 10, 1, 0, 0);
  const auto part = [](std::vector<double> cuts, std::uint32_t order) {
    return [cuts, order](const std::string& x) {
      std::vector<std::string> geom{line_geom("bottom", {0, 0}, {100, 0}), line_geom("right", {100, 0}, {100, 20}),
                                    line_geom("top", {100, 20}, {0, 20}), line_geom("left", {0, 20}, {0, 0})};
      std::vector<double> sorted = cuts;
      std::sort(sorted.begin(), sorted.end(), std::greater<>());
      std::vector<Pt> outline{{0, 0}, {100, 0}, {100, 20}};
      for (double n : sorted) {
        const std::string id = "n" + num(n);
        geom.push_back(line_geom(id + "a", {n, 20}, {n, 15}));
        geom.push_back(line_geom(id + "b", {n, 15}, {n + 5, 15}));
        geom.push_back(line_geom(id + "c", {n + 5, 15}, {n + 5, 20}));
        for (Pt p : std::vector<Pt>{{n + 5, 20}, {n + 5, 15}, {n, 15}, {n, 20}}) outline.push_back(p);
      }
      outline.push_back({0, 20});
      if (order != 0) {
        Rng again(order);
        again.shuffle(geom);
      }
      return doc(
          {sketch("s1", plane(0), geom, {region(outline)}), extrude("e1", "s1", 10, "new", R"(,"regions":[0])"), x});
    };
  };
  c.before = part(notches, 0);
  c.after = part(after, shuffled ? static_cast<std::uint32_t>(r.g()) | 1u : 0u);
  return c;
}

// A cube cage 20 a side with every edge creased; a shell removing one face or a fillet on one edge. The cage's
// faces are listed in another order, each face's loop starts at another corner, the corners are listed in
// another order, or the bottom face is pulled down 10.
Case form_cage(Rng& r) {
  struct Cage {
    std::vector<std::array<double, 3>> verts;
    std::vector<std::vector<int>> faces;
    std::vector<std::pair<int, int>> creases;
  };
  Cage cube{{{-10, -10, -10},
             {10, -10, -10},
             {10, 10, -10},
             {-10, 10, -10},
             {-10, -10, 10},
             {10, -10, 10},
             {10, 10, 10},
             {-10, 10, 10}},
            {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}},
            {{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 5}, {2, 3}, {2, 6}, {3, 7}, {4, 5}, {4, 7}, {5, 6}, {6, 7}}};
  Case c{"form cages", ""};
  bool on_bottom = false;
  if (r.below(2) == 0) {
    c.dress = Dress::shell;
    c.size = 2;
    const int f = r.below(6);
    const double n[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    set(c.pick, 10 * n[f][0], 10 * n[f][1], 10 * n[f][2], n[f][0], n[f][1], n[f][2]);
    on_bottom = f == 0;
  } else {
    c.dress = Dress::fillet;
    c.size = 1;
    const auto& e = cube.creases[static_cast<size_t>(r.below(12))];
    const auto &a = cube.verts[static_cast<size_t>(e.first)], &b = cube.verts[static_cast<size_t>(e.second)];
    set(c.pick, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    on_bottom = a[2] < 0 && b[2] < 0;
  }
  Cage after = cube;
  // A few orders of each kind, so that the cases share their rebuilds.
  Rng order(1 + static_cast<std::uint32_t>(r.below(4)));
  int what = r.below(4);
  if (what == 3 && on_bottom) what = 0;
  if (what == 0) {
    order.shuffle(after.faces);
    c.edit = "faces listed in another order";
  } else if (what == 1) {
    for (auto& f : after.faces) std::rotate(f.begin(), f.begin() + order.below(4), f.end());
    c.edit = "each face's loop from another corner";
  } else if (what == 2) {
    std::vector<int> to(8);
    std::iota(to.begin(), to.end(), 0);
    order.shuffle(to);
    for (int v = 0; v < 8; ++v)
      after.verts[static_cast<size_t>(to[static_cast<size_t>(v)])] = cube.verts[static_cast<size_t>(v)];
    for (auto& f : after.faces)
      for (int& v : f) v = to[static_cast<size_t>(v)];
    for (auto& e : after.creases) e = {to[static_cast<size_t>(e.first)], to[static_cast<size_t>(e.second)]};
    c.edit = "corners listed in another order";
  } else {
    for (int v = 0; v < 4; ++v)
      after.verts.push_back({cube.verts[static_cast<size_t>(v)][0], cube.verts[static_cast<size_t>(v)][1], -20});
    after.faces.erase(after.faces.begin());
    for (const auto& f :
         std::vector<std::vector<int>>{{0, 1, 9, 8}, {1, 2, 10, 9}, {2, 3, 11, 10}, {3, 0, 8, 11}, {8, 9, 10, 11}})
      after.faces.push_back(f);
    for (const auto& e :
         std::vector<std::pair<int, int>>{{0, 8}, {1, 9}, {2, 10}, {3, 11}, {8, 9}, {9, 10}, {10, 11}, {11, 8}})
      after.creases.push_back(e);
    c.edit = "the bottom face pulled down";
  }
  const auto part = [](Cage cage) {
    return [cage](const std::string& x) {
      std::vector<std::string> vs, fs, cs;
      for (const auto& v : cage.verts) vs.push_back(v3(v[0], v[1], v[2]));
      for (const auto& f : cage.faces) {
        std::vector<std::string> ids;
        for (int v : f) ids.push_back(std::to_string(v));
        fs.push_back("[" + joined(ids) + "]");
      }
      for (const auto& e : cage.creases)
        cs.push_back("[" + std::to_string(e.first) + "," + std::to_string(e.second) + "]");
      return doc({R"({"id":"fm","type":"form","verts":[)" + joined(vs) + R"(],"faces":[)" + joined(fs) +
                      R"(],"creases":[)" + joined(cs) + "]}",
                  x});
    };
  };
  c.before = part(cube);
  c.after = part(after);
  return c;
}

// A box 20 x 30 x 10 as a triangle mesh whose top is a fan of four triangles about its centre, made a solid; a
// shell removing one face. The triangles are listed in another order, each starts at another corner, or the
// top's fan is reduced to two triangles.
Case mesh(Rng& r) {
  const std::string positions = "0,0,0,20,0,0,20,30,0,0,30,0,0,0,10,20,0,10,20,30,10,0,30,10,10,15,10";
  using Tri = std::array<int, 3>;
  std::vector<Tri> tris{{4, 5, 8}, {5, 6, 8}, {6, 7, 8}, {7, 4, 8}, {0, 2, 1}, {0, 3, 2}, {0, 1, 5},
                        {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  Case c{"meshes", ""};
  // A shell of a solid of a hundred flat triangles is slow: most cases chamfer one of the box's edges instead.
  if (r.below(8) == 0) {
    c.dress = Dress::shell;
    c.size = 2;
  } else {
    c.dress = Dress::chamfer;
    c.size = 0.5;
  }
  pick_on_box(r, c, 20, 30, 10);
  std::vector<Tri> after = tris;
  const int what = r.below(3);
  // A few orders of each kind, so that the cases share their rebuilds.
  Rng order(1 + static_cast<std::uint32_t>(r.below(4)));
  if (what == 0) {
    order.shuffle(after);
    c.edit = "triangles listed in another order";
  } else if (what == 1) {
    for (auto& t : after) std::rotate(t.begin(), t.begin() + order.below(3), t.end());
    c.edit = "each triangle from another corner";
  } else {
    after.erase(after.begin(), after.begin() + 4);
    after.insert(after.begin() + order.below(static_cast<int>(after.size()) + 1), Tri{4, 5, 6});
    after.insert(after.begin() + order.below(static_cast<int>(after.size()) + 1), Tri{4, 6, 7});
    c.edit = "the top's fan reduced to two triangles";
  }
  const auto part = [positions](std::vector<Tri> list) {
    return [positions, list](const std::string& x) {
      std::vector<std::string> ids;
      for (const auto& t : list)
        for (int v : t) ids.push_back(std::to_string(v));
      return doc({R"({"id":"ms","type":"meshSolid","mesh":"M"})", x},
                 R"({"id":"M","positions":[)" + positions + R"(],"indices":[)" + joined(ids) + "]}");
    };
  };
  c.before = part(tris);
  c.after = part(after);
  return c;
}

// A STEP box 40 x 20 x 10 imported, then the import pointed at the same box written with its faces in another
// order (with no face names, or with a name for each); a shell removing one face or a fillet on one edge.
Case import_repointed(Rng& r) {
  const std::string folder = std::string(KORVEL_FIXTURES) + "/ordinal-names/";
  const bool a_first = r.below(2) == 0;
  // The files as another program writes them, with no face names, or with a name for each face.
  const std::string named = r.below(2) == 0 ? "_named" : "";
  const std::string a = "box_a" + named + ".step", b = "box_b" + named + ".step";
  Case c{"re-pointed imports", a_first ? a + " to " + b : b + " to " + a};
  if (r.below(2) == 0) {
    c.dress = Dress::shell;
    c.size = 2;
  } else {
    c.dress = Dress::fillet;
    c.size = 1;
  }
  pick_on_box(r, c, 40, 20, 10);
  const auto part = [folder](const std::string& file) {
    return [folder, file](const std::string& x) {
      return doc({R"({"id":"im","type":"import","path":)" + json_quote(folder + file) + "}", x});
    };
  };
  c.before = part(a_first ? a : b);
  c.after = part(a_first ? b : a);
  return c;
}

// A path curve: its id and its two ends in the sketch.
struct PathLine {
  std::string id;
  Pt a, b;
  bool operator==(const PathLine& o) const { return id == o.id; }
};

// Splits one of the lines at the fraction f of its length, the part that starts where it starts keeping its id
// or the other part (as the user's split leaves it), and lists the lines in another order or not.
std::string split_line(Rng& r, std::vector<PathLine>& lines, const std::vector<double>& fractions) {
  const size_t i = static_cast<size_t>(r.below(static_cast<int>(lines.size())));
  const double f = r.of(fractions);
  const PathLine l = lines[i];
  const Pt m{l.a.first + f * (l.b.first - l.a.first), l.a.second + f * (l.b.second - l.a.second)};
  const bool first_keeps = r.below(2) == 0;
  lines[i] = {first_keeps ? l.id : "new", l.a, m};
  lines.insert(lines.begin() + static_cast<long>(i) + 1, {first_keeps ? "new" : l.id, m, l.b});
  std::string what = "line " + l.id + " split at " + num(f);
  if (r.below(2) == 0) {
    r.shuffle(lines);
    what += ", lines listed anew";
  }
  return what;
}

std::vector<std::string> path_geom(const std::vector<PathLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(line_geom(l.id, l.a, l.b));
  return out;
}

// A square 4 x 4 swept along an L path, 30 up and 30 along x; a fillet on one long edge of either leg. A path
// line is split in two.
Case sweep_path(Rng& r) {
  const std::vector<PathLine> lines{{"up", {0, 0}, {0, 30}}, {"along", {0, 30}, {30, 30}}};
  Case c{"sweep paths", ""};
  c.dress = Dress::fillet;
  c.size = 0.5;
  const double sy = r.below(2) ? 2 : -2, s2 = r.below(2) ? 2 : -2;
  if (r.below(2) == 0)
    set(c.pick, 15, sy, 30 + s2, 1, 0, 0);
  else
    set(c.pick, s2, sy, 15, 0, 0, 1);
  std::vector<PathLine> after = lines;
  c.edit = split_line(r, after, {0.2, 0.3, 0.65, 0.8});
  const auto part = [](std::vector<PathLine> path) {
    return [path](const std::string& x) {
      const std::vector<std::string> square{line_geom("ra", {-2, -2}, {2, -2}), line_geom("rb", {2, -2}, {2, 2}),
                                            line_geom("rc", {2, 2}, {-2, 2}), line_geom("rd", {-2, 2}, {-2, -2})};
      return doc(
          {sketch("pr", plane(0), square, {region(rect(-2, -2, 2, 2))}), sketch("ps", upright(0), path_geom(path), {}),
           R"({"id":"sw","type":"sweep","sketch":"pr","regions":[0],"path":{"sketch":"ps","geom":[]},"operation":"new"})",
           x});
    };
  };
  c.before = part(lines);
  c.after = part(after);
  return c;
}

// An L part (a plate 40 x 20 x 5 and a wall 5 thick and 35 high on its edge x = 0) with a rib 2 thick along a line
// of two pieces from the wall down to the plate; a fillet on the rib's edge along one piece. A line is split in
// two, which adds a point to the rib's line.
Case rib_line(Rng& r) {
  const std::vector<PathLine> lines{{"g1", {5, 30}, {20, 14}}, {"g2", {20, 14}, {35, 5}}};
  Case c{"rib lines", ""};
  c.dress = Dress::fillet;
  c.size = 0.5;
  const auto& l = r.of(lines);
  const double side = r.below(2) ? 11 : 9;
  set(c.pick, (l.a.first + l.b.first) / 2, side, (l.a.second + l.b.second) / 2, l.b.first - l.a.first, 0,
      l.b.second - l.a.second);
  std::vector<PathLine> after = lines;
  c.edit = split_line(r, after, {0.25, 0.4, 0.7});
  const auto part = [](std::vector<PathLine> path) {
    return [path](const std::string& x) {
      return doc({plate(40, 20, 5), sketch("s2", plane(5), {}, {region(rect(0, 0, 5, 20))}),
                  extrude("e2", "s2", 35, "join"), sketch("rs", upright(10), path_geom(path), {}),
                  R"({"id":"rb","type":"rib","body":0,"path":{"sketch":"rs","geom":[]},"thickness":2})", x});
    };
  };
  c.before = part(lines);
  c.after = part(after);
  return c;
}

// A plate 100 x 40 x 10 with a boss on it (its sketch's curves named) mirrored about x = plane; a fillet or a
// chamfer on an edge of the copy: its outer top edge, its front top edge or its outer front corner edge. The
// mirror plane moves, or the boss grows, or its sketch is drawn longer.
Case mirrors(Rng& r) {
  struct Boss {
    double x0, x1, h, plane;
  };
  const Boss b{r.of(std::vector<double>{5, 10}), 0, r.of(std::vector<double>{8, 10}),
               r.of(std::vector<double>{35, 40})};
  Boss before = b;
  before.x1 = b.x0 + r.of(std::vector<double>{8, 10, 12});
  Boss after = before;
  const int kind = r.below(3);
  if (kind == 0) after.plane = before.plane + r.of(std::vector<double>{-3, 5, 8});
  if (kind == 1) after.h = before.h + r.of(std::vector<double>{-3, 5});
  if (kind == 2) after.x0 = before.x0 - r.of(std::vector<double>{2, 4});
  Case c{"mirrors", kind == 0 ? "plane moved" : kind == 1 ? "boss grown" : "boss drawn longer"};
  c.dress = r.below(2) ? Dress::fillet : Dress::chamfer;
  const int edge = r.below(3);
  const auto pick_on = [edge](const Boss& m) {
    const double outer = 2 * m.plane - m.x0, inner = 2 * m.plane - m.x1, top = 10 + m.h;
    Pick k{};
    if (edge == 0) set(k, outer, 20, top, 0, 1, 0);
    if (edge == 1) set(k, (outer + inner) / 2, 15, top, 1, 0, 0);
    if (edge == 2) set(k, outer, 15, 10 + m.h / 2, 0, 0, 1);
    return k;
  };
  c.pick = pick_on(before);
  c.moved = pick_on(after);
  const auto part = [](const Boss& m) {
    return [m](const std::string& x) {
      const std::vector<Pt> q = rect(m.x0, 15, m.x1, 25);
      return doc({plate(100, 40, 10),
                  sketch("s2", plane(10),
                         {line_geom("ba", q[0], q[1]), line_geom("bb", q[1], q[2]), line_geom("bc", q[2], q[3]),
                          line_geom("bd", q[3], q[0])},
                         {region(q)}),
                  extrude("e2", "s2", m.h, "join"),
                  R"({"id":"m1","type":"mirror","body":0,"features":["e2"],"origin":[)" + num(m.plane) +
                      R"(,0,0],"normal":[1,0,0],"merge":true})",
                  x});
    };
  };
  c.before = part(before);
  c.after = part(after);
  return c;
}

// A 5 mm box (its sketch's curves named) copied in columns along x and rows 10 apart along y; a chamfer on the
// top front edge of one copy, of any row, the first included. The columns' spacing changes.
Case grids(Rng& r) {
  const int cols = 2 + r.below(3), rows = 1 + r.below(3);
  const double s = r.of(std::vector<double>{10, 15, 20});
  double s2 = r.of(std::vector<double>{10, 15, 20, 25});
  if (s2 == s) s2 = s + 7;
  const int i = r.below(cols), j = r.below(rows);
  Case c{"grids", "spacing " + num(s) + " to " + num(s2)};
  c.size = 0.3;
  set(c.pick, i * s + 2.5, 10 * j, 5, 1, 0, 0);
  Pick moved{};
  set(moved, i * s2 + 2.5, 10 * j, 5, 1, 0, 0);
  c.moved = moved;
  const auto part = [cols, rows](double spacing) {
    return [=](const std::string& x) {
      const std::vector<Pt> q = rect(0, 0, 5, 5);
      return doc({sketch("s1", plane(0),
                         {line_geom("front", q[0], q[1]), line_geom("right", q[1], q[2]), line_geom("back", q[2], q[3]),
                          line_geom("left", q[3], q[0])},
                         {region(q)}),
                  extrude("e1", "s1", 5, "new"),
                  R"({"id":"p","type":"patternRect","body":0,"dir1":[1,0,0],"count1":)" + std::to_string(cols) +
                      R"(,"spacing1":)" + num(spacing) + R"(,"dir2":[0,1,0],"count2":)" + std::to_string(rows) +
                      R"(,"spacing2":10})",
                  x});
    };
  };
  c.before = part(s);
  c.after = part(s2);
  return c;
}

// A sheet base w x depth, 2 thick (its sketch's curves named), with a flange up off its front edge; a chamfer on
// the leg's top edge, on a corner of the leg, or on the base's back or right edge. The flange's length, the
// base's width or its depth changes.
Case sheets(Rng& r) {
  struct Sheet {
    double w, depth, length;
  };
  Sheet before{r.of(std::vector<double>{80, 100}), r.of(std::vector<double>{40, 60}),
               r.of(std::vector<double>{15, 20})};
  Sheet after = before;
  const int kind = r.below(3);
  if (kind == 0) after.length += r.of(std::vector<double>{-5, 10});
  if (kind == 1) after.w += r.of(std::vector<double>{-20, 20});
  if (kind == 2) after.depth += r.of(std::vector<double>{-10, 20});
  Case c{"sheet metal", kind == 0 ? "flange length" : kind == 1 ? "base width" : "base depth"};
  const int edge = r.below(4);
  // The flange rises round a bend of inner radius 2 off the front edge's top: its outer face lies on y = -4, its
  // top at 4 plus its length.
  const auto pick_on = [edge](const Sheet& m) {
    Pick k{};
    if (edge == 0) set(k, m.w / 2, -4, 4 + m.length, 1, 0, 0);
    if (edge == 1) set(k, m.w, -4, 4 + m.length / 2, 0, 0, 1);
    if (edge == 2) set(k, m.w / 2, m.depth, 2, 1, 0, 0);
    if (edge == 3) set(k, m.w, m.depth / 2, 2, 0, 1, 0);
    return k;
  };
  c.pick = pick_on(before);
  c.moved = pick_on(after);
  const auto part = [](const Sheet& m) {
    return [m](const std::string& x) {
      const std::vector<Pt> q = rect(0, 0, m.w, m.depth);
      return doc({sketch("s1", plane(0),
                         {line_geom("front", q[0], q[1]), line_geom("right", q[1], q[2]), line_geom("back", q[2], q[3]),
                          line_geom("left", q[3], q[0])},
                         {region(q)}),
                  R"({"id":"b","type":"smFace","sketch":"s1","thickness":2,"bendRadius":2,"kFactor":0.44})",
                  R"({"id":"fl","type":"smFlange","edge":{"body":0,"p":)" + v3(m.w / 2, 0, 2) +
                      R"(},"angle":90,"length":)" + num(m.length) + "}",
                  x});
    };
  };
  c.before = part(before);
  c.after = part(after);
  return c;
}

// A plate (its own body) and a block 20 x 20 x 10 beside it (another); a fillet, chamfer or shell on the block.
// A body is added before the plate, or the plate is suppressed or taken away: the block's place in the body list
// changes, and its pick names it by its key.
Case body_list(Rng& r) {
  const int kind = r.below(3);
  Case c{"body list", kind == 0   ? "a body added earlier"
                      : kind == 1 ? "an earlier body suppressed"
                                  : "an earlier body removed"};
  c.dress = static_cast<Dress>(r.below(3));
  c.size = c.dress == Dress::shell ? 1 : 0.5;
  pick_on_box(r, c, 20, 20, 10);
  c.pick.p[0] += 60;
  c.body = 1;
  c.body_after = kind == 0 ? 2 : 0;
  const auto part = [](int edit) {
    return [edit](const std::string& x) {
      std::vector<std::string> features;
      if (edit == 0)
        features.push_back(sketch("s0", plane(0), {}, {region(rect(-50, -50, -40, -40))}) + "," +
                           extrude("e0", "s0", 3, "new"));
      if (edit != 2) {
        std::string plate = extrude("e1", "s1", 5, "new");
        if (edit == 1) plate.insert(plate.size() - 1, R"(,"suppressed":true)");
        features.push_back(sketch("s1", plane(0), {}, {region(rect(0, 0, 40, 20))}) + "," + plate);
      }
      const std::vector<Pt> q = rect(60, 0, 80, 20);
      features.push_back(sketch("s2", plane(0),
                                {line_geom("front", q[0], q[1]), line_geom("right", q[1], q[2]),
                                 line_geom("back", q[2], q[3]), line_geom("left", q[3], q[0])},
                                {region(q)}) +
                         "," + extrude("e2", "s2", 10, "new"));
      features.push_back(x);
      return doc(features);
    };
  };
  c.before = part(-1);
  c.after = part(kind);
  return c;
}

// ---------------------------------------------------------------- every other kind that makes faces

// A part made by one kind of feature, from one number: the part's features given the number and the place of
// its first body in the list, and where each element a pick may be put on lies given the number.
struct KindPick {
  Dress dress;
  std::function<Pick(double)> at;
  int body = 0;  // its body's place among the part's own bodies
  // The fillet's radius, the chamfer's distance, the shell's wall or the draft's angle: 0.3, 1 for a shell, 4
  // degrees for a draft, where it is 0.
  double size = 0;
};
struct KindPart {
  std::string number;          // what the number is, for a failure's message
  std::vector<double> values;  // the number before the edit is one of these, after it another
  std::function<std::vector<std::string>(double, int)> features;
  std::vector<KindPick> picks;
};

Pick at(double x, double y, double z, double dx, double dy, double dz) { return Pick{{x, y, z}, {dx, dy, dz}}; }

// One case of a family of parts of one kind: the number changes; or a body of its own (its key "e0") is added
// before the part, suppressed or taken away, so every body after it changes its place in the list and the
// part's own features name their bodies by their new places, as the user leaves them.
Case kind_case(Rng& r, const std::string& family, const std::vector<KindPart>& parts) {
  const KindPart& k = r.of(parts);
  const KindPick& pick = r.of(k.picks);
  const double v = r.of(k.values);
  double v2 = v;
  // none: no earlier body; 1: there; 2: there, suppressed.
  int earlier = 0, earlier2 = 0;
  std::string edit;
  switch (r.below(5)) {
    case 0:
      earlier = earlier2 = r.below(2);
      [[fallthrough]];
    case 1:
      while (v2 == v) v2 = r.of(k.values);
      edit = k.number + " " + num(v) + " to " + num(v2);
      break;
    case 2:
      earlier2 = 1;
      edit = "a body added earlier";
      break;
    case 3:
      earlier = 1;
      earlier2 = 2;
      edit = "an earlier body suppressed";
      break;
    default:
      earlier = 1;
      edit = "an earlier body removed";
  }
  Case c{family, edit};
  c.dress = pick.dress;
  c.size = pick.size ? pick.size : pick.dress == Dress::shell ? 1 : pick.dress == Dress::draft ? 4 : 0.3;
  c.pick = pick.at(v);
  c.moved = pick.at(v2);
  const int b0 = earlier == 1 ? 1 : 0, b1 = earlier2 == 1 ? 1 : 0;
  c.body = b0 + pick.body;
  c.body_after = b1 + pick.body;
  const auto part = [&k](double value, int first) {
    return [features = k.features, value, first](const std::string& x) {
      std::vector<std::string> all;
      if (first != 0) {
        std::string body = extrude("e0", "s0", 3, "new");
        if (first == 2) body.insert(body.size() - 1, R"(,"suppressed":true)");
        all.push_back(sketch("s0", plane(0), {}, {region(rect(-50, -50, -40, -40))}) + "," + body);
      }
      for (std::string& f : features(value, first == 1 ? 1 : 0)) all.push_back(std::move(f));
      all.push_back(x);
      return doc(all);
    };
  };
  c.before = part(v, earlier);
  c.after = part(v2, earlier2);
  return c;
}

std::string body_no(int b) { return std::to_string(b); }

// A plate [0, w] x [0, d] x [0, h] of its own body, its sketch "ps", its feature "pe".
std::string own_plate(double w, double d, double h) {
  return sketch("ps", plane(0), {}, {region(rect(0, 0, w, d))}) + "," + extrude("pe", "ps", h, "new");
}

// The picks on a box [x0, x0 + w] x [0, d] x [0, h] whose number is its width: an edge of its top, of its right
// side, a corner edge; and its top removed by a shell.
// A width of 0: the number is the width.
std::vector<KindPick> box_picks(double width, double d, double h) {
  const auto w = [width](double v) { return width ? width : v; };
  return {{Dress::chamfer, [=](double v) { return at(w(v) / 2, 0, h, 1, 0, 0); }},
          {Dress::fillet, [=](double v) { return at(w(v), d / 2, h, 0, 1, 0); }},
          {Dress::chamfer, [=](double v) { return at(w(v), 0, h / 2, 0, 0, 1); }},
          {Dress::fillet, [=](double) { return at(0, d / 2, 0, 0, 1, 0); }},
          {Dress::shell, [=](double v) { return at(w(v) / 2, d / 2, h, 0, 0, 1); }}};
}

// A rectangle [5, R] x [0, 10] on the plane y = 0 turned about the z axis; picks on the edges of its start, which
// stays on the plane y = 0. Its angle or its outer radius changes.
Case revolves(Rng& r) {
  const auto features = [](double angle, double outer) {
    return [=](double v, int) {
      const double a = angle ? angle : v, o = outer ? outer : v;
      return std::vector<std::string>{
          sketch("rs", upright(0), {R"({"id":"ax","k":"line","a":[0,0],"b":[0,10]})"}, {region(rect(5, 0, o, 10))}),
          R"({"id":"rv","type":"revolve","sketch":"rs","regions":[0],"axis":"ax","angle":)" + num(a) + "}"};
    };
  };
  const std::vector<KindPick> by_angle{{Dress::fillet, [](double) { return at(12.5, 0, 0, 1, 0, 0); }},
                                       {Dress::chamfer, [](double) { return at(12.5, 0, 10, 1, 0, 0); }},
                                       {Dress::fillet, [](double) { return at(5, 0, 5, 0, 0, 1); }},
                                       {Dress::chamfer, [](double) { return at(20, 0, 5, 0, 0, 1); }}};
  const std::vector<KindPick> by_radius{{Dress::fillet, [](double o) { return at((5 + o) / 2, 0, 0, 1, 0, 0); }},
                                        {Dress::chamfer, [](double o) { return at(o, 0, 5, 0, 0, 1); }},
                                        {Dress::fillet, [](double) { return at(5, 0, 5, 0, 0, 1); }}};
  return kind_case(r, "revolve",
                   {{"angle", {270, 180, 300, 90}, features(0, 20), by_angle},
                    {"outer radius", {20, 25, 15}, features(270, 0), by_radius}});
}

// The square [0, 10] on z = 0 lofted to the square [2.5, 7.5] on z = h; picks on the edges of its ends and its
// top removed. The top's height changes.
Case lofts(Rng& r) {
  const bool ruled = r.below(2) == 0;
  const auto features = [ruled](double h, int) {
    return std::vector<std::string>{
        sketch("la", plane(0), {}, {region(rect(0, 0, 10, 10))}),
        sketch("lb", plane(h), {}, {region(rect(2.5, 2.5, 7.5, 7.5))}),
        std::string(R"({"id":"lf","type":"loft","sections":[{"sketch":"la"},{"sketch":"lb"}],"ruled":)") +
            (ruled ? "true" : "false") + "}"};
  };
  return kind_case(r, "loft",
                   {{"top's height",
                     {10, 15, 8},
                     features,
                     {{Dress::chamfer, [](double) { return at(5, 0, 0, 1, 0, 0); }},
                      {Dress::fillet, [](double) { return at(10, 5, 0, 0, 1, 0); }},
                      {Dress::chamfer, [](double h) { return at(5, 2.5, h, 1, 0, 0); }},
                      {Dress::fillet, [](double h) { return at(7.5, 5, h, 0, 1, 0); }},
                      {Dress::shell, [](double h) { return at(5, 5, h, 0, 0, 1); }}}}});
}

// A box [0, 10] x [0, 10] x [0, h] sewn of six patches; picks on its edges and its top removed. The height
// changes, or the patches stand in another order in the list.
Case stitches(Rng& r) {
  const auto features = [](double height, double order) {
    return [=](double v, int b0) {
      const double h = height ? height : v;
      const int turn = static_cast<int>(order ? order : v);
      const std::string side = R"(,"xDir":[0,1,0],"normal":[1,0,0]})";
      std::vector<std::string> patches{sketch("pa", plane(0), {}, {region(rect(0, 0, 10, 10))}),
                                       sketch("pb", plane(h), {}, {region(rect(0, 0, 10, 10))}),
                                       sketch("pc", upright(0), {}, {region(rect(0, 0, 10, h))}),
                                       sketch("pd", upright(10), {}, {region(rect(0, 0, 10, h))}),
                                       sketch("pf", R"({"origin":[0,0,0])" + side, {}, {region(rect(0, 0, 10, h))}),
                                       sketch("pg", R"({"origin":[10,0,0])" + side, {}, {region(rect(0, 0, 10, h))})};
      for (std::string& p : patches) {
        const std::string id = p.substr(7, 2);
        p += R"(,{"id":"q)" + id + R"(","type":"patch","sketch":")" + id + R"("})";
      }
      std::rotate(patches.begin(), patches.begin() + turn, patches.end());
      std::vector<std::string> ids;
      for (int i = 0; i < 6; ++i) ids.push_back(std::to_string(b0 + i));
      patches.push_back(R"({"id":"st","type":"stitch","bodies":[)" + joined(ids) + "]}");
      return patches;
    };
  };
  const auto picks = [](double height) {
    const auto h = [height](double v) { return height ? height : v; };
    return std::vector<KindPick>{{Dress::chamfer, [](double) { return at(5, 0, 0, 1, 0, 0); }},
                                 {Dress::fillet, [](double) { return at(10, 5, 0, 0, 1, 0); }},
                                 {Dress::chamfer, [h](double v) { return at(5, 0, h(v), 1, 0, 0); }},
                                 {Dress::fillet, [h](double v) { return at(0, 0, h(v) / 2, 0, 0, 1); }},
                                 {Dress::shell, [h](double v) { return at(5, 5, h(v), 0, 0, 1); }}};
  };
  return kind_case(r, "stitch",
                   {{"height", {10, 15, 7}, features(0, 1), picks(0)},
                    {"patches turned in the list by", {0, 1, 3, 5}, features(10, 0), picks(10)}});
}

// A pipe of diameter d, 1 thick, up l from the origin, then 10 along x; picks on the rims of its ends. The
// diameter or the first leg's length changes.
Case pipes(Rng& r) {
  const auto features = [](double diameter, double leg) {
    return [=](double v, int) {
      const double d = diameter ? diameter : v, l = leg ? leg : v;
      return std::vector<std::string>{
          sketch("pp", upright(0), {line_geom("up", {0, 0}, {0, l}), line_geom("along", {0, l}, {10, l})}, {}),
          R"({"id":"pi","type":"pipe","path":{"sketch":"pp","geom":[]},"diameter":)" + num(d) + R"(,"thickness":1})"};
    };
  };
  // A chamfer on the outer rim of the pipe's start finds no edge it can round: the picks are on its other rims.
  return kind_case(r, "pipe",
                   {{"diameter",
                     {4, 5, 3.6},
                     features(0, 10),
                     {{Dress::chamfer, [](double d) { return at(d / 2 - 1, 0, 0, 0, 1, 0); }},
                      {Dress::fillet, [](double d) { return at(10, 0, 10 + d / 2, 0, 1, 0); }},
                      {Dress::chamfer, [](double d) { return at(10, 0, 10 + d / 2 - 1, 0, 1, 0); }}}},
                    {"first leg",
                     {10, 15, 8},
                     features(4, 0),
                     {{Dress::chamfer, [](double) { return at(1, 0, 0, 0, 1, 0); }},
                      {Dress::fillet, [](double l) { return at(10, 0, l + 2, 0, 1, 0); }},
                      {Dress::chamfer, [](double l) { return at(10, 0, l + 1, 0, 1, 0); }}}}});
}

// A square 2 a side about x 10 on the plane y = 0 coiled about the z axis a whole number of turns; picks on the
// edges of its two ends, both on that plane. The pitch or the count of turns changes.
Case coils(Rng& r) {
  const auto features = [](double pitch, double turns) {
    return [=](double v, int) {
      return std::vector<std::string>{
          sketch("cs", upright(0), {R"({"id":"ax","k":"line","a":[0,0],"b":[0,1],"construction":true})"},
                 {region(rect(9, -1, 11, 1))}),
          R"({"id":"co","type":"coil","sketch":"cs","axis":"ax","pitch":)" + num(pitch ? pitch : v) + R"(,"turns":)" +
              num(turns ? turns : v) + "}"};
    };
  };
  const auto picks = [](double pitch, double turns) {
    const auto top = [=](double v) { return (pitch ? pitch : v) * (turns ? turns : v); };
    return std::vector<KindPick>{{Dress::chamfer, [](double) { return at(11, 0, 0, 0, 0, 1); }},
                                 {Dress::fillet, [](double) { return at(10, 0, -1, 1, 0, 0); }},
                                 {Dress::chamfer, [=](double v) { return at(11, 0, top(v), 0, 0, 1); }},
                                 {Dress::fillet, [=](double v) { return at(10, 0, top(v) + 1, 1, 0, 0); }}};
  };
  return kind_case(r, "coil",
                   {{"pitch", {5, 6, 4}, features(0, 1), picks(0, 1)}, {"turns", {1, 2}, features(5, 0), picks(5, 0)}});
}

// A plate 40 x 30 x 10 with two squares 10 a side on its top (at x 5 and x 25) embossed or engraved; picks on
// the edges of the first square's boss or pocket, and on the plate. The depth changes, or the regions are listed
// the other way round.
Case embosses(Rng& r) {
  const bool engrave = r.below(2) == 0;
  const auto features = [engrave](double depth, double swapped) {
    return [=](double v, int b0) {
      std::vector<std::string> squares{region(rect(5, 5, 15, 15)), region(rect(25, 5, 35, 15))};
      if (swapped ? swapped : v) std::swap(squares[0], squares[1]);
      return std::vector<std::string>{own_plate(40, 30, 10), sketch("es", plane(10), {}, squares),
                                      R"({"id":"em","type":"emboss","sketch":"es","depth":)" + num(depth ? depth : v) +
                                          R"(,"engrave":)" + (engrave ? "true" : "false") + R"(,"body":)" +
                                          body_no(b0) + "}"};
    };
  };
  const double s = engrave ? -1 : 1;
  const auto picks = [s](double depth) {
    const auto z = [=](double v) { return 10 + s * (depth ? depth : v); };
    return std::vector<KindPick>{{Dress::chamfer, [=](double v) { return at(10, 5, z(v), 1, 0, 0); }},
                                 {Dress::fillet, [=](double v) { return at(15, 10, z(v), 0, 1, 0); }},
                                 {Dress::chamfer, [](double) { return at(20, 0, 10, 1, 0, 0); }}};
  };
  return kind_case(
      r, engrave ? "emboss, engraved" : "emboss",
      {{"depth", {1, 2, 1.5}, features(0, 0), picks(0)}, {"regions swapped", {0, 1}, features(1, 0), picks(1)}});
}

// A STEP box 40 x 20 x 10 derived, then the derived part pointed at the same box written with its faces in
// another order (with no face names, or with a name for each); picks on its edges and faces.
Case derives(Rng& r) {
  const std::string folder = std::string(KORVEL_FIXTURES) + "/ordinal-names/";
  const std::string named = r.below(2) == 0 ? "_named" : "";
  const auto features = [folder, named](double v, int) {
    return std::vector<std::string>{R"({"id":"dv","type":"derive","path":)" +
                                    json_quote(folder + (v ? "box_b" : "box_a") + named + ".step") + "}"};
  };
  std::vector<KindPick> picks;
  Case probe{"", ""};
  for (int i = 0; i < 6; ++i) {
    Rng again(static_cast<std::uint32_t>(i));
    probe.dress = i < 2 ? Dress::shell : i % 2 ? Dress::fillet : Dress::chamfer;
    pick_on_box(again, probe, 40, 20, 10);
    picks.push_back({probe.dress, [k = probe.pick](double) { return k; }});
  }
  return kind_case(r, "derive", {{"file", {0, 1}, features, picks}});
}

// A block [0, w] x [0, 30] x [0, 10]: a draft of 4 degrees on one of its sides, fixed at its bottom (the width
// changes); or a chamfer on an edge of its side x = w drafted by an angle that changes.
Case drafts(Rng& r) {
  const auto block = [](double width) {
    return [=](double v, int) { return std::vector<std::string>{own_plate(width ? width : v, 30, 10)}; };
  };
  const auto drafted = [](double v, int b0) {
    return std::vector<std::string>{own_plate(40, 30, 10),
                                    R"({"id":"dr","type":"draft","faces":[{"body":)" + body_no(b0) +
                                        R"(,"p":[40,15,5],"d":[1,0,0]}],"pull":[0,0,1],"angle":)" + num(v) +
                                        R"(,"fixedOrigin":[0,0,0],"fixedNormal":[0,0,1]})"};
  };
  // The drafted side leans in by tan(angle) per unit of height.
  const auto top = [](double a) { return 40 - 10 * std::tan(a * std::acos(-1.0) / 180); };
  return kind_case(r, "draft",
                   {{"width",
                     {40, 50, 30},
                     block(0),
                     {{Dress::draft, [](double w) { return at(w, 15, 5, 1, 0, 0); }},
                      {Dress::draft, [](double w) { return at(w / 2, 0, 5, 0, -1, 0); }},
                      {Dress::draft, [](double w) { return at(w / 2, 30, 5, 0, 1, 0); }},
                      {Dress::draft, [](double) { return at(0, 15, 5, -1, 0, 0); }}}},
                    {"draft angle",
                     {5, 8, 3},
                     drafted,
                     {{Dress::chamfer, [top](double a) { return at(top(a), 15, 10, 0, 1, 0); }},
                      {Dress::chamfer, [](double) { return at(40, 15, 0, 0, 1, 0); }},
                      {Dress::fillet, [top](double a) { return at(top(a) / 2, 0, 10, 1, 0, 0); }}}}});
}

// A cylinder of radius 5 and height h with a modelled thread up its side from its foot; a chamfer on its top
// rim. The thread's length or the cylinder's height changes.
Case threads(Rng& r) {
  const auto features = [](double height, double length) {
    return [=](double v, int b0) {
      return std::vector<std::string>{sketch("ts", plane(0), {}, {circle_region(0, 0, 5)}),
                                      extrude("te", "ts", height ? height : v, "new"),
                                      R"({"id":"th","type":"thread","body":)" + body_no(b0) +
                                          R"(,"origin":[0,0,0],"axis":[0,0,1],"radius":5,"pitch":1,"length":)" +
                                          num(length ? length : v) + R"(,"external":true,"modeled":true})"};
    };
  };
  return kind_case(
      r, "thread",
      {{"thread length", {6, 8, 5}, features(20, 0), {{Dress::chamfer, [](double) { return at(0, 5, 20, 1, 0, 0); }}}},
       {"height", {20, 25}, features(0, 6), {{Dress::chamfer, [](double h) { return at(0, 5, h, 1, 0, 0); }}}}});
}

// A plate 40 x 30 x 10 split across x at s: the piece beyond kept, the piece before kept, or both (the piece
// before then a body after the plate's). Picks on the cut face's top edge, the far end and the top's front edge.
// The place of the split changes.
Case splits(Rng& r) {
  const int keep = r.below(3);
  const auto features = [keep](double s, int b0) {
    return std::vector<std::string>{own_plate(40, 30, 10), R"({"id":"sp","type":"split","body":)" + body_no(b0) +
                                                               R"(,"origin":[)" + num(s) +
                                                               R"(,0,0],"normal":[1,0,0],"keep":")" +
                                                               (keep == 0   ? "positive"
                                                                : keep == 1 ? "negative"
                                                                            : "both") +
                                                               "\"}"};
  };
  std::vector<KindPick> beyond{{Dress::chamfer, [](double s) { return at(s, 15, 10, 0, 1, 0); }},
                               {Dress::fillet, [](double) { return at(40, 15, 10, 0, 1, 0); }},
                               {Dress::chamfer, [](double s) { return at((s + 40) / 2, 0, 10, 1, 0, 0); }},
                               {Dress::shell, [](double s) { return at(s, 15, 5, -1, 0, 0); }}};
  std::vector<KindPick> before{{Dress::chamfer, [](double s) { return at(s, 15, 10, 0, 1, 0); }, keep / 2},
                               {Dress::fillet, [](double) { return at(0, 15, 10, 0, 1, 0); }, keep / 2},
                               {Dress::chamfer, [](double s) { return at(s / 2, 0, 10, 1, 0, 0); }, keep / 2},
                               {Dress::shell, [](double s) { return at(s, 15, 5, 1, 0, 0); }, keep / 2}};
  std::vector<KindPick> picks = keep == 0 ? beyond : before;
  if (keep == 2) picks.insert(picks.end(), beyond.begin(), beyond.end());
  return kind_case(r, "split", {{"split place", {20, 25, 15}, features, picks}});
}

// A plate 40 x 30 x 10 and a block [t, t + 20] x [10, 20] x [0, 10] of another body, cut from the plate or joined
// to it; picks on the notch's or the block's edges and on the plate's. The block's place changes.
Case combines(Rng& r) {
  const bool cut = r.below(2) == 0;
  const auto features = [cut](double t, int b0) {
    return std::vector<std::string>{
        own_plate(40, 30, 10),
        sketch("cb", plane(0), {}, {region(rect(t, 10, t + 20, 20))}) + "," + extrude("ce", "cb", 10, "new"),
        R"({"id":"cm","type":"combine","base":)" + body_no(b0) + R"(,"tools":[)" + body_no(b0 + 1) +
            R"(],"operation":")" + (cut ? "cut" : "join") + "\"}"};
  };
  std::vector<KindPick> picks{{Dress::fillet, [](double) { return at(0, 15, 10, 0, 1, 0); }}};
  if (cut) {
    picks.push_back({Dress::chamfer, [](double t) { return at(t, 15, 10, 0, 1, 0); }});
    picks.push_back({Dress::chamfer, [](double t) { return at((t + 40) / 2, 10, 10, 1, 0, 0); }});
    picks.push_back({Dress::fillet, [](double) { return at(20, 0, 10, 1, 0, 0); }});
  } else {
    picks.push_back({Dress::chamfer, [](double t) { return at(t + 20, 15, 10, 0, 1, 0); }});
    picks.push_back({Dress::fillet, [](double t) { return at((t + 60) / 2, 10, 10, 1, 0, 0); }});
    picks.push_back({Dress::shell, [](double t) { return at(t + 20, 15, 5, 1, 0, 0); }});
  }
  return kind_case(r, cut ? "combine, cut" : "combine, joined", {{"tool's place", {30, 25, 32}, features, picks}});
}

// A plate 40 x 30 x 10 moved along x by t; picks on its edges and faces. The move changes.
Case moves(Rng& r) {
  const auto features = [](double t, int b0) {
    return std::vector<std::string>{own_plate(40, 30, 10), R"({"id":"mv","type":"moveBody","body":)" + body_no(b0) +
                                                               R"(,"translate":[)" + num(t) + ",0,0]}"};
  };
  std::vector<KindPick> picks;
  Case probe{"", ""};
  for (int i = 0; i < 8; ++i) {
    Rng again(static_cast<std::uint32_t>(i));
    probe.dress = i < 2 ? Dress::shell : i % 2 ? Dress::fillet : Dress::chamfer;
    pick_on_box(again, probe, 40, 30, 10);
    picks.push_back({probe.dress, [k = probe.pick](double t) {
                       Pick moved = k;
                       moved.p[0] += t;
                       return moved;
                     }});
  }
  return kind_case(r, "move body", {{"move", {5, 10, -5, 0.5}, features, picks}});
}

// A plate 40 x 30 x 10 whose top grows a slab d thick, a body of its own after it; picks on the slab's edges and
// its top removed. The thickness changes.
Case thickens(Rng& r) {
  const auto features = [](double d, int b0) {
    return std::vector<std::string>{own_plate(40, 30, 10), R"({"id":"tk","type":"thicken","faces":[{"body":)" +
                                                               body_no(b0) + R"(,"p":[20,15,10]}],"distance":)" +
                                                               num(d) + R"(,"mode":"face"})"};
  };
  return kind_case(r, "thicken",
                   {{"thickness",
                     {2, 3, 1},
                     features,
                     {{Dress::chamfer, [](double d) { return at(20, 0, 10 + d, 1, 0, 0); }, 1},
                      {Dress::fillet, [](double d) { return at(40, 15, 10 + d, 0, 1, 0); }, 1},
                      {Dress::chamfer, [](double d) { return at(40, 0, 10 + d / 2, 0, 0, 1); }, 1},
                      {Dress::shell, [](double d) { return at(20, 15, 10 + d, 0, 0, 1); }, 1, 0.3},
                      {Dress::chamfer, [](double) { return at(20, 0, 10, 1, 0, 0); }, 0}}}});
}

// A plate [0, w] x [0, 30] x [0, 10] with a fillet of radius q on its top front edge, whose face is then deleted
// (the plate healed square again); picks on the plate's edges, the healed one among them. The fillet's radius
// or the plate's width changes.
Case deleted_faces(Rng& r) {
  const auto features = [](double width, double radius) {
    return [=](double v, int b0) {
      const double w = width ? width : v, q = radius ? radius : v, s = std::sqrt(0.5);
      return std::vector<std::string>{own_plate(w, 30, 10),
                                      R"({"id":"fr","type":"fillet","edges":[{"body":)" + body_no(b0) + R"(,"p":)" +
                                          v3(w / 2, 0, 10) + R"(,"d":[1,0,0]}],"radius":)" + num(q) + "}",
                                      R"({"id":"df","type":"deleteFace","faces":[{"body":)" + body_no(b0) + R"(,"p":)" +
                                          v3(w / 2, q - q * s, 10 - q + q * s) + R"(,"d":[0,-1,1]}]})"};
    };
  };
  return kind_case(r, "delete face",
                   {{"width", {40, 50}, features(0, 2), box_picks(0, 30, 10)},
                    {"fillet radius", {2, 3}, features(40, 0), box_picks(40, 30, 10)}});
}

// A sheet 40 x 40, 2 thick, with a flange up off its front edge and a square hole [a, a + 10] x [15, 25] cut
// through it; picks on the hole's rim, the sheet's back and right edges and the flange's top. The hole's place
// changes.
Case sheet_cuts(Rng& r) {
  const auto features = [](double a, int b0) {
    return std::vector<std::string>{
        sketch("ss", plane(0), {}, {region(rect(0, 0, 40, 40))}),
        R"({"id":"sf","type":"smFace","sketch":"ss","thickness":2,"bendRadius":2,"kFactor":0.44})",
        R"({"id":"sl","type":"smFlange","edge":{"body":)" + body_no(b0) + R"(,"p":[20,0,2]},"angle":90,"length":15})",
        sketch("sc", plane(2),
               {line_geom("cf", {a, 15}, {a + 10, 15}), line_geom("cr", {a + 10, 15}, {a + 10, 25}),
                line_geom("cb", {a + 10, 25}, {a, 25}), line_geom("cl", {a, 25}, {a, 15})},
               {region(rect(a, 15, a + 10, 25))}),
        R"({"id":"sx","type":"smCut","sketch":"sc"})"};
  };
  return kind_case(r, "sheet cut",
                   {{"hole's place",
                     {15, 10, 20},
                     features,
                     {{Dress::chamfer, [](double a) { return at(a + 5, 15, 2, 1, 0, 0); }},
                      {Dress::chamfer, [](double a) { return at(a + 10, 20, 0, 0, 1, 0); }},
                      {Dress::chamfer, [](double) { return at(20, 40, 2, 1, 0, 0); }},
                      {Dress::chamfer, [](double) { return at(40, 20, 0, 0, 1, 0); }},
                      {Dress::chamfer, [](double) { return at(20, -4, 19, 1, 0, 0); }}}}});
}

// A contour flange w wide along a line up and across on the plane y = 0: 30 along x, 20 up, then c along x;
// picks on the edges of its start and along its first flat. The width or the last line's length changes.
Case sheet_contours(Rng& r) {
  const auto features = [](double width, double last) {
    return [=](double v, int) {
      const double c = last ? last : v;
      return std::vector<std::string>{sketch("cp", upright(0),
                                             {line_geom("a", {0, 0}, {30, 0}), line_geom("b", {30, 0}, {30, 20}),
                                              line_geom("c", {30, 20}, {30 + c, 20})},
                                             {}),
                                      R"({"id":"ct","type":"smContour","path":{"sketch":"cp","geom":[]},"width":)" +
                                          num(width ? width : v) + R"(,"thickness":2,"bendRadius":2,"kFactor":0.44})"};
    };
  };
  // The sheet lies on the side y < 0 of the line, its first flat below it.
  const auto picks = [](double width) {
    const auto w = [=](double v) { return width ? width : v; };
    return std::vector<KindPick>{{Dress::chamfer, [=](double v) { return at(0, -w(v) / 2, 0, 0, 1, 0); }},
                                 {Dress::chamfer, [=](double v) { return at(0, -w(v) / 2, -2, 0, 1, 0); }},
                                 {Dress::fillet, [](double) { return at(15, 0, 0, 1, 0, 0); }},
                                 {Dress::fillet, [=](double v) { return at(15, -w(v), -2, 1, 0, 0); }}};
  };
  return kind_case(
      r, "sheet contour",
      {{"width", {40, 50}, features(0, 20), picks(0)}, {"last line", {20, 30, 15}, features(40, 0), picks(40)}});
}

// A sheet lofted between a line 50 long on the plane y = 0 and one at height h on the plane y = -30; picks on
// the edges along its rails and at its ends. The second line's height changes.
Case sheet_lofts(Rng& r) {
  const auto features = [](double h, int) {
    return std::vector<std::string>{
        sketch("l1", upright(0), {line_geom("a", {0, 0}, {50, 0})}, {}),
        sketch("l2", upright(-30), {line_geom("b", {0, h}, {50, h})}, {}),
        R"({"id":"lo","type":"smLoft","path":{"sketch":"l1","geom":[]},"path2":{"sketch":"l2","geom":[]},)"
        R"("thickness":2})"};
  };
  return kind_case(r, "sheet loft",
                   {{"height",
                     {10, 15, 5},
                     features,
                     {{Dress::chamfer, [](double) { return at(25, 0, 0, 1, 0, 0); }},
                      {Dress::chamfer, [](double h) { return at(25, -30, h, 1, 0, 0); }},
                      {Dress::fillet, [](double h) { return at(0, -15, h / 2, 0, -30, h); }}}}});
}

// ---------------------------------------------------------------- edits that keep the shape

// An edit after which every body is the one it was: a feature turned round, its lists in another order, its curves
// drawn the other way or anew in their places, a split or a combine put in and taken out again. The part before and
// after it (its picked body first in the list), and the picks on it, which lie where they lay.
struct Unchanged {
  std::string edit;
  std::function<std::vector<std::string>(bool after)> features;
  std::vector<KindPick> picks;
  // A plane through the picked body, clear of every pick, for a split put in and joined back; none where the body is
  // no solid a split and a join leave whole (a sheet).
  std::optional<std::pair<Pick, int>> cut;  // the plane's origin and normal, and how many bodies the part has
  // The document's meshes, before and after the edit.
  std::function<std::string(bool after)> meshes = [](bool) { return std::string(); };
};

// A sketch's lines round a polygon, each with an id: `prefix` and its place from `q`'s first side; listed from the
// side `first` on, and the side `turned` (none: -1) drawn the other way.
std::vector<std::string> polygon_lines(const std::vector<Pt>& q, const std::string& prefix, int first = 0,
                                       int turned = -1) {
  std::vector<std::string> out;
  const int n = static_cast<int>(q.size());
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    const Pt a = q[static_cast<size_t>(i)], b = q[static_cast<size_t>((i + 1) % n)];
    out.push_back(i == turned ? line_geom(prefix + std::to_string(i), b, a)
                              : line_geom(prefix + std::to_string(i), a, b));
  }
  return out;
}

// The same part before and after each edit (the picks the edit's own), then the edits any part of one solid body
// takes: a split through the body joined back, and a body of its own joined to it and split off again.
Case unchanged_case(Rng& r, const std::string& kind, const std::vector<Unchanged>& edits) {
  const Unchanged& u = r.of(edits);
  const KindPick& pick = r.of(u.picks);
  Case c{"same shape: " + kind, u.edit};
  c.same_shape = true;
  c.dress = pick.dress;
  c.size = pick.size ? pick.size : pick.dress == Dress::shell ? 1 : pick.dress == Dress::draft ? 4 : 0.3;
  c.pick = pick.at(0);
  c.body = c.body_after = pick.body;
  // A part the edit leaves as it is (no edit of its own) takes only the edits every solid takes.
  const int generic = !u.cut ? 0 : u.edit.empty() ? 2 + r.below(2) : r.below(4);
  const auto built = [u](bool after, std::vector<std::string> inserted) {
    return [u, after, inserted](const std::string& x) {
      auto f = u.features(after);
      f.insert(f.end(), inserted.begin(), inserted.end());
      f.push_back(x);
      return doc(f, u.meshes(after));
    };
  };
  if (generic < 2) {
    c.before = built(false, {});
    c.after = built(true, {});
    return c;
  }
  const auto& [cut, bodies] = *u.cut;
  const std::string n = std::to_string(bodies);
  const std::string join = R"({"id":"xj","type":"combine","base":0,"tools":[)" + n + R"(],"operation":"join"})";
  if (generic == 2) {
    c.edit = "a split through the body joined back";
    c.before = built(false, {});
    c.after = built(false, {R"({"id":"xs","type":"split","body":0,"origin":)" + v3(cut.p[0], cut.p[1], cut.p[2]) +
                                R"(,"normal":)" + v3(cut.d[0], cut.d[1], cut.d[2]) + R"(,"keep":"both"})",
                            join});
    return c;
  }
  c.edit = "a body of its own joined to it and split off again";
  const std::string far =
      sketch("fs", plane(0), {}, {region(rect(-120, -10, -100, 10))}) + "," + extrude("fb", "fs", 10, "new");
  c.before = built(false, {far});
  c.after = built(
      false, {far, join, R"({"id":"xs","type":"split","body":0,"origin":[-90,0,0],"normal":[1,0,0],"keep":"both"})"});
  return c;
}

// The picks on a box [0, 40] x [0, 30] x [z0, z1]: edges of its top and bottom, a vertical edge, its top and bottom
// removed by a shell, a work plane on its top.
std::vector<KindPick> box_edges_and_faces(double z0, double z1) {
  const double zm = (z0 + z1) / 2;
  return {{Dress::chamfer, [=](double) { return at(20, 0, z1, 1, 0, 0); }},
          {Dress::fillet, [=](double) { return at(40, 15, z1, 0, 1, 0); }},
          {Dress::chamfer, [=](double) { return at(40, 0, zm, 0, 0, 1); }},
          {Dress::fillet, [=](double) { return at(0, 15, z0, 0, 1, 0); }},
          {Dress::shell, [=](double) { return at(20, 15, z1, 0, 0, 1); }},
          {Dress::shell, [=](double) { return at(20, 15, z0, 0, 0, -1); }},
          {Dress::plane, [=](double) { return at(20, 15, z1, 0, 0, 1); }}};
}
const std::optional<std::pair<Pick, int>> kCutAcrossX = std::pair(Pick{{20, 15, 0}, {1, 0, 0}}, 1);

// A box 40 x 30 extruded from a sketch of four named lines: symmetric and turned round, two-sided with its
// distances swapped and turned round, its lines listed from another side, one drawn the other way, all drawn anew
// with new ids, the front one drawn as two lines where it was.
Case unchanged_extrudes(Rng& r) {
  const std::vector<Pt> q = rect(0, 0, 40, 30);
  const auto part = [q](const std::string& extent, int first, int turned, const std::string& ids) {
    std::vector<std::string> lines = polygon_lines(q, ids == "split" ? "c" : ids, first, turned);
    // The front line drawn as two, meeting where the first ends.
    if (ids == "split") {
      lines[0] = line_geom("c0", {0, 0}, {17, 0});
      lines.insert(lines.begin() + 1, line_geom("c0b", {17, 0}, {40, 0}));
    }
    return std::vector<std::string>{sketch("s1", plane(0), lines, {region(q)}),
                                    R"({"id":"e1","type":"extrude","sketch":"s1","operation":"new",)" + extent + "}"};
  };
  const auto edit = [&](std::string what, std::string before, std::string after, int first, int turned, std::string ids,
                        double z0, double z1) {
    return Unchanged{std::move(what),
                     [=](bool a) { return part(a ? after : before, a ? first : 0, a ? turned : -1, a ? ids : "c"); },
                     box_edges_and_faces(z0, z1), std::pair(Pick{{13, 15, (z0 + z1) / 2}, {1, 0, 0}}, 1)};
  };
  return unchanged_case(
      r, "extrude",
      {edit("reverse switched, symmetric", R"("distance":10,"direction":"symmetric")",
            R"("distance":10,"direction":"symmetric","reverse":true)", 0, -1, "c", -5, 5),
       edit("distances swapped and reverse switched, two-sided", R"("distance":10,"distance2":4,"direction":"two")",
            R"("distance":4,"distance2":10,"direction":"two","reverse":true)", 0, -1, "c", -4, 10),
       edit("lines listed from another side", R"("distance":10)", R"("distance":10)", 2, -1, "c", 0, 10),
       edit("a line drawn the other way", R"("distance":10)", R"("distance":10)", 0, 1, "c", 0, 10),
       edit("lines drawn anew with new ids", R"("distance":10)", R"("distance":10)", 0, -1, "n", 0, 10),
       edit("the front line split in two where it was", R"("distance":10)", R"("distance":10)", 0, -1, "split", 0,
            10)});
}

// A ring [5, 20] x [0, 10] on the plane y = 0 turned a whole turn about the z axis: turned the other way round, its
// profile's lines listed in another order, drawn anew with new ids. Picks on its rims (one on the seam's point) and
// its top. And a quarter turn, turned round or about its axis drawn the other way, through a negative angle.
Case unchanged_revolves(Rng& r) {
  const std::vector<Pt> q = rect(5, 0, 20, 10);
  const auto part = [q](bool reverse, int first, const std::string& ids, bool axis_turned = false, double angle = 360) {
    std::vector<std::string> geom = polygon_lines(q, ids, first);
    geom.push_back(axis_turned ? R"({"id":"ax","k":"line","a":[0,10],"b":[0,0],"construction":true})"
                               : R"({"id":"ax","k":"line","a":[0,0],"b":[0,10],"construction":true})");
    return std::vector<std::string>{sketch("rs", upright(0), geom, {region(q)}),
                                    R"({"id":"rv","type":"revolve","sketch":"rs","regions":[0],"axis":"ax","angle":)" +
                                        num(angle) + R"(,"reverse":)" + std::string(reverse ? "true" : "false") + "}"};
  };
  // A quarter of the ring, from +x round to +y: its rims, its caps and its top.
  constexpr double kDiagonal = 0.70710678118654757;
  const std::vector<KindPick> quarter_picks{
      {Dress::fillet, [=](double) { return at(20 * kDiagonal, 20 * kDiagonal, 10, 0, 0, 1); }},
      {Dress::chamfer, [=](double) { return at(5 * kDiagonal, 5 * kDiagonal, 0, 0, 0, 1); }},
      {Dress::chamfer, [](double) { return at(12.5, 0, 10, 1, 0, 0); }},
      {Dress::shell, [](double) { return at(0, 12.5, 5, -1, 0, 0); }},
      {Dress::shell, [](double) { return at(12.5, 0, 5, 0, -1, 0); }},
      {Dress::plane, [=](double) { return at(12.5 * kDiagonal, 12.5 * kDiagonal, 10, 0, 0, 1); }}};
  const auto quarter_cut = std::pair(Pick{{0, 0, 3}, {0, 0, 1}}, 1);
  const std::vector<KindPick> picks{{Dress::fillet, [](double) { return at(0, 20, 10, 0, 0, 1); }},
                                    {Dress::chamfer, [](double) { return at(-5, 0, 0, 0, 0, 1); }},
                                    {Dress::chamfer, [](double) { return at(20, 0, 10, 0, 0, 1); }},
                                    {Dress::shell, [](double) { return at(0, -12.5, 10, 0, 0, 1); }},
                                    {Dress::plane, [](double) { return at(0, 12.5, 10, 0, 0, 1); }}};
  const auto cut = std::pair(Pick{{0, 3, 5}, {0, 1, 0}}, 1);
  return unchanged_case(
      r, "revolve",
      {{"turned the other way round", [=](bool a) { return part(a, 0, "c"); }, picks, cut},
       {"profile lines listed in another order", [=](bool a) { return part(false, a ? 3 : 0, "c"); }, picks, cut},
       {"profile drawn anew with new ids", [=](bool a) { return part(false, 0, a ? "n" : "c"); }, picks, cut},
       {"the axis line drawn the other way, turned the other way round", [=](bool a) { return part(a, 0, "c", a); },
        picks, cut},
       {"a quarter turned the other way round through a negative angle",
        [=](bool a) { return part(a, 0, "c", false, a ? -90 : 90); }, quarter_picks, quarter_cut},
       {"a quarter's axis line drawn the other way, through a negative angle",
        [=](bool a) { return part(false, 0, "c", a, a ? -90 : 90); }, quarter_picks, quarter_cut}});
}

// The square [0, 10] on z = 0 lofted to [2.5, 7.5] on z = 10, both drawn of named lines: the sections listed the
// other way round, a section's lines listed in another order.
Case unchanged_lofts(Rng& r) {
  const auto part = [](bool reversed, int first, bool three = false) {
    const std::vector<Pt> a = rect(0, 0, 10, 10), b = rect(2.5, 2.5, 7.5, 7.5), m = rect(1.25, 1.25, 8.75, 8.75);
    const std::string sections = three      ? (reversed ? R"([{"sketch":"lb"},{"sketch":"lm"},{"sketch":"la"}])"
                                                        : R"([{"sketch":"la"},{"sketch":"lm"},{"sketch":"lb"}])")
                                 : reversed ? R"([{"sketch":"lb"},{"sketch":"la"}])"
                                            : R"([{"sketch":"la"},{"sketch":"lb"}])";
    std::vector<std::string> out{sketch("la", plane(0), polygon_lines(a, "a", first), {region(a)}),
                                 sketch("lb", plane(10), polygon_lines(b, "b"), {region(b)})};
    if (three) out.push_back(sketch("lm", plane(5), polygon_lines(m, "m"), {region(m)}));
    out.push_back(R"({"id":"lf","type":"loft","sections":)" + sections + "}");
    return out;
  };
  const std::vector<KindPick> picks{{Dress::chamfer, [](double) { return at(5, 0, 0, 1, 0, 0); }},
                                    {Dress::fillet, [](double) { return at(10, 5, 0, 0, 1, 0); }},
                                    {Dress::chamfer, [](double) { return at(5, 2.5, 10, 1, 0, 0); }},
                                    {Dress::shell, [](double) { return at(5, 5, 10, 0, 0, 1); }},
                                    {Dress::shell, [](double) { return at(5, 5, 0, 0, 0, -1); }},
                                    {Dress::plane, [](double) { return at(5, 5, 10, 0, 0, 1); }}};
  const auto cut = std::pair(Pick{{5, 5, 5}, {0, 0, 1}}, 1);
  return unchanged_case(
      r, "loft",
      {{"sections listed the other way round", [=](bool a) { return part(a, 0); }, picks, cut},
       {"a section's lines listed in another order", [=](bool a) { return part(false, a ? 1 : 0); }, picks, cut},
       {"three sections listed the other way round", [=](bool a) { return part(a, 0, true); }, picks, cut}});
}

// A square 4 x 4 of named lines swept along an L path, 30 up and 30 along x: the path's lines listed the other
// way round, the profile's lines listed in another order, the profile drawn anew with new ids, the path's first line
// drawn as two where it was.
Case unchanged_sweeps(Rng& r) {
  const auto part = [](bool path_turned, int first, const std::string& ids, bool up_split = false) {
    const std::vector<Pt> q = rect(-2, -2, 2, 2);
    std::vector<std::string> path{line_geom("up", {0, 0}, {0, 30}), line_geom("along", {0, 30}, {30, 30})};
    if (up_split) path = {line_geom("up", {0, 0}, {0, 12}), line_geom("up2", {0, 12}, {0, 30}), path[1]};
    if (path_turned) std::reverse(path.begin(), path.end());
    return std::vector<std::string>{
        sketch("pr", plane(0), polygon_lines(q, ids, first), {region(q)}), sketch("ps", upright(0), path, {}),
        R"({"id":"sw","type":"sweep","sketch":"pr","regions":[0],"path":{"sketch":"ps","geom":[]},"operation":"new"})"};
  };
  const std::vector<KindPick> picks{{Dress::fillet, [](double) { return at(15, 2, 32, 1, 0, 0); }},
                                    {Dress::fillet, [](double) { return at(-2, -2, 15, 0, 0, 1); }},
                                    {Dress::chamfer, [](double) { return at(0, 2, 0, 1, 0, 0); }},
                                    {Dress::shell, [](double) { return at(0, 0, 0, 0, 0, -1); }}};
  const auto cut = std::pair(Pick{{0, 0, 10}, {0, 0, 1}}, 1);
  return unchanged_case(
      r, "sweep",
      {{"path lines listed the other way round", [=](bool a) { return part(a, 0, "c"); }, picks, cut},
       {"profile lines listed in another order", [=](bool a) { return part(false, a ? 2 : 0, "c"); }, picks, cut},
       {"profile drawn anew with new ids", [=](bool a) { return part(false, 0, a ? "n" : "c"); }, picks, cut},
       {"the path's first line split in two where it was", [=](bool a) { return part(false, 0, "c", a); }, picks,
        cut}});
}

// A box [0, 10]^3 sewn of six patches, each drawn of named lines: the patches listed in another order, a patch's
// lines listed in another order.
Case unchanged_stitches(Rng& r) {
  const auto part = [](int turn, int first) {
    const std::string side = R"(,"xDir":[0,1,0],"normal":[1,0,0]})";
    const std::vector<std::pair<std::string, std::string>> planes{{"pa", plane(0)},
                                                                  {"pb", plane(10)},
                                                                  {"pc", upright(0)},
                                                                  {"pd", upright(10)},
                                                                  {"pf", R"({"origin":[0,0,0])" + side},
                                                                  {"pg", R"({"origin":[10,0,0])" + side}};
    std::vector<std::string> patches;
    const std::vector<Pt> q = rect(0, 0, 10, 10);
    for (const auto& [id, on] : planes)
      patches.push_back(sketch(id, on, polygon_lines(q, id, id == "pb" ? first : 0), {region(q)}) + R"(,{"id":"q)" +
                        id + R"(","type":"patch","sketch":")" + id + R"("})");
    std::rotate(patches.begin(), patches.begin() + turn, patches.end());
    patches.push_back(R"({"id":"st","type":"stitch","bodies":[0,1,2,3,4,5]})");
    return patches;
  };
  const std::vector<KindPick> picks{{Dress::chamfer, [](double) { return at(5, 0, 0, 1, 0, 0); }},
                                    {Dress::fillet, [](double) { return at(10, 5, 10, 0, 1, 0); }},
                                    {Dress::shell, [](double) { return at(5, 5, 10, 0, 0, 1); }},
                                    {Dress::plane, [](double) { return at(5, 5, 10, 0, 0, 1); }}};
  return unchanged_case(
      r, "patch and stitch",
      {{"patches listed in another order", [=](bool a) { return part(a ? 2 : 0, 0); }, picks},
       {"a patch's lines listed in another order", [=](bool a) { return part(0, a ? 1 : 0); }, picks}});
}

// A pipe 4 across, 1 thick, up 10 and then 10 along x: its path drawn the other way round (the lines listed last
// first, each drawn from its other end), or listed in another order; its second leg drawn as two lines where it was.
Case unchanged_pipes(Rng& r) {
  const auto part = [](bool turned, bool relisted, const std::string& ids = "", bool leg_split = false) {
    std::vector<std::string> path = turned ? std::vector<std::string>{line_geom(ids + "along", {10, 10}, {0, 10}),
                                                                      line_geom(ids + "up", {0, 10}, {0, 0})}
                                           : std::vector<std::string>{line_geom(ids + "up", {0, 0}, {0, 10}),
                                                                      line_geom(ids + "along", {0, 10}, {10, 10})};
    if (leg_split)
      path = {line_geom("up", {0, 0}, {0, 10}), line_geom("along", {0, 10}, {6, 10}),
              line_geom("along2", {6, 10}, {10, 10})};
    if (relisted) std::reverse(path.begin(), path.end());
    return std::vector<std::string>{
        sketch("pp", upright(0), path, {}),
        R"({"id":"pi","type":"pipe","path":{"sketch":"pp","geom":[]},"diameter":4,"thickness":1})"};
  };
  const std::vector<KindPick> picks{{Dress::chamfer, [](double) { return at(1, 0, 0, 0, 1, 0); }},
                                    {Dress::fillet, [](double) { return at(10, 0, 12, 0, 1, 0); }},
                                    {Dress::chamfer, [](double) { return at(10, 0, 11, 0, 1, 0); }},
                                    {Dress::plane, [](double) { return at(10, 0, 11.5, 1, 0, 0); }}};
  const auto cut = std::pair(Pick{{0, 0, 5}, {0, 0, 1}}, 1);
  return unchanged_case(
      r, "pipe",
      {{"path drawn the other way round", [=](bool a) { return part(a, false); }, picks, cut},
       {"path drawn the other way round, listed as before", [=](bool a) { return part(a, a); }, picks, cut},
       {"path lines listed in another order", [=](bool a) { return part(false, a); }, picks, cut},
       {"path drawn anew the other way round with new ids", [=](bool a) { return part(a, false, a ? "n" : ""); }, picks,
        cut},
       {"the path's second leg split in two where it was", [=](bool a) { return part(false, false, "", a); }, picks,
        cut},
       {"the path's second leg split in two, the pieces listed the other way round",
        [=](bool a) { return part(false, a, "", a); }, picks, cut}});
}

// A square of named lines about x 10 on the plane y = 0 coiled twice about the z axis: its lines listed in another
// order, drawn anew with new ids, its axis line drawn the other way with reverse switched.
Case unchanged_coils(Rng& r) {
  const auto part = [](int first, const std::string& ids, bool axis_turned = false) {
    const std::vector<Pt> q = rect(9, -1, 11, 1);
    std::vector<std::string> geom = polygon_lines(q, ids, first);
    geom.push_back(axis_turned ? R"({"id":"ax","k":"line","a":[0,1],"b":[0,0],"construction":true})"
                               : R"({"id":"ax","k":"line","a":[0,0],"b":[0,1],"construction":true})");
    return std::vector<std::string>{sketch("cs", upright(0), geom, {region(q)}),
                                    R"({"id":"co","type":"coil","sketch":"cs","axis":"ax","pitch":5,"turns":2,)"
                                    R"("reverse":)" +
                                        std::string(axis_turned ? "true" : "false") + "}"};
  };
  const std::vector<KindPick> picks{{Dress::chamfer, [](double) { return at(11, 0, 0, 0, 0, 1); }},
                                    {Dress::fillet, [](double) { return at(10, 0, -1, 1, 0, 0); }},
                                    {Dress::chamfer, [](double) { return at(11, 0, 10, 0, 0, 1); }}};
  return unchanged_case(r, "coil",
                        {{"profile lines listed in another order", [=](bool a) { return part(a ? 2 : 0, "c"); }, picks},
                         {"profile drawn anew with new ids", [=](bool a) { return part(0, a ? "n" : "c"); }, picks},
                         {"the axis line drawn the other way, reverse switched (the same hand, the same start)",
                          [=](bool a) { return part(0, "c", a); }, picks}});
}

// The L part of the rib lines with a rib 2 thick along a line of two pieces: the line drawn the other way round,
// its pieces listed in another order.
Case unchanged_ribs(Rng& r) {
  const auto part = [](bool turned, bool relisted) {
    std::vector<std::string> line =
        turned ? std::vector<std::string>{line_geom("g2", {35, 5}, {20, 14}), line_geom("g1", {20, 14}, {5, 30})}
               : std::vector<std::string>{line_geom("g1", {5, 30}, {20, 14}), line_geom("g2", {20, 14}, {35, 5})};
    if (relisted) std::reverse(line.begin(), line.end());
    return std::vector<std::string>{
        plate(40, 20, 5), sketch("s2", plane(5), {}, {region(rect(0, 0, 5, 20))}), extrude("e2", "s2", 35, "join"),
        sketch("rs", upright(10), line, {}),
        R"({"id":"rb","type":"rib","body":0,"path":{"sketch":"rs","geom":[]},"thickness":2})"};
  };
  const std::vector<KindPick> picks{{Dress::fillet, [](double) { return at(12.5, 11, 22, 15, 0, -16); }},
                                    {Dress::fillet, [](double) { return at(27.5, 9, 9.5, 15, 0, -9); }},
                                    {Dress::chamfer, [](double) { return at(40, 0, 2.5, 0, 0, 1); }}};
  const auto cut = std::pair(Pick{{20, 10, 2}, {0, 0, 1}}, 1);
  return unchanged_case(
      r, "rib",
      {{"line drawn the other way round", [=](bool a) { return part(a, false); }, picks, cut},
       {"line's pieces listed in another order", [=](bool a) { return part(false, a); }, picks, cut}});
}

// A plate 40 x 30 x 10 with two squares embossed or engraved on its top: the regions listed the other way round,
// the squares' lines listed in another order.
Case unchanged_embosses(Rng& r) {
  const bool engrave = r.below(2) == 0;
  const auto part = [engrave](bool swapped, int first) {
    const std::vector<Pt> a = rect(5, 5, 15, 15), b = rect(25, 5, 35, 15);
    std::vector<std::string> geom = polygon_lines(a, "a", first);
    for (const std::string& l : polygon_lines(b, "b")) geom.push_back(l);
    std::vector<std::string> squares{region(a), region(b)};
    if (swapped) std::swap(squares[0], squares[1]);
    return std::vector<std::string>{own_plate(40, 30, 10), sketch("es", plane(10), geom, squares),
                                    R"({"id":"em","type":"emboss","sketch":"es","depth":2,"engrave":)" +
                                        std::string(engrave ? "true" : "false") + R"(,"body":0})"};
  };
  const double z = engrave ? 8 : 12;
  const std::vector<KindPick> picks{{Dress::chamfer, [z](double) { return at(10, 5, z, 1, 0, 0); }},
                                    {Dress::fillet, [z](double) { return at(35, 10, z, 0, 1, 0); }},
                                    {Dress::chamfer, [](double) { return at(20, 0, 10, 1, 0, 0); }},
                                    {Dress::plane, [z](double) { return at(10, 10, z, 0, 0, 1); }}};
  const auto cut = std::pair(Pick{{20, 15, 5}, {0, 0, 1}}, 1);
  return unchanged_case(
      r, engrave ? "emboss, engraved" : "emboss",
      {{"regions listed the other way round", [=](bool a) { return part(a, 0); }, picks, cut},
       {"a square's lines listed in another order", [=](bool a) { return part(false, a ? 1 : 0); }, picks, cut}});
}

// A STEP box 40 x 20 x 10 derived or imported, then the file written again by another program, its faces in another
// order (with no face names, or a name for each): the same box.
Case unchanged_files(Rng& r) {
  const std::string folder = std::string(KORVEL_FIXTURES) + "/ordinal-names/";
  const std::string named = r.below(2) == 0 ? "_named" : "";
  const bool derive = r.below(2) == 0;
  const auto part = [=](bool a) {
    const std::string path = json_quote(folder + (a ? "box_b" : "box_a") + named + ".step");
    return std::vector<std::string>{derive ? R"({"id":"dv","type":"derive","path":)" + path + "}"
                                           : R"({"id":"im","type":"import","path":)" + path + "}"};
  };
  std::vector<KindPick> picks;
  Case probe{"", ""};
  for (int i = 0; i < 6; ++i) {
    Rng again(static_cast<std::uint32_t>(i));
    probe.dress = i < 2 ? Dress::shell : i % 2 ? Dress::fillet : Dress::chamfer;
    pick_on_box(again, probe, 40, 20, 10);
    picks.push_back({probe.dress, [k = probe.pick](double) { return k; }});
  }
  return unchanged_case(
      r, derive ? "derive" : "import",
      {{"the file written with its faces in another order", part, picks, std::pair(Pick{{13, 10, 5}, {1, 0, 0}}, 1)}});
}

// A plate 40 x 30 x 10 whose first feature after it rounds, chamfers, drafts or deletes two of its elements, or
// shells it open at two faces: the elements listed the other way round.
Case unchanged_dressed(Rng& r) {
  const int kind = r.below(5);
  const char* names[] = {"fillet", "chamfer", "shell", "draft", "delete face"};
  const auto part = [kind](bool swapped) {
    std::vector<std::string> picks;
    switch (kind) {
      case 0:
      case 1:
        picks = {R"({"body":0,"p":[20,0,10],"d":[1,0,0]})", R"({"body":0,"p":[20,30,10],"d":[1,0,0]})"};
        break;
      case 2:
        picks = {R"({"body":0,"p":[20,15,10],"d":[0,0,1]})", R"({"body":0,"p":[20,0,5],"d":[0,-1,0]})"};
        break;
      case 3:
        picks = {R"({"body":0,"p":[0,15,5],"d":[-1,0,0]})", R"({"body":0,"p":[40,15,5],"d":[1,0,0]})"};
        break;
      default:
        picks = {R"({"body":0,"p":[20,0.58578643762690485,9.4142135623730951],"d":[0,-1,1]})",
                 R"({"body":0,"p":[20,29.414213562373096,9.4142135623730951],"d":[0,1,1]})"};
    }
    if (swapped) std::swap(picks[0], picks[1]);
    const std::string list = "[" + joined(picks) + "]";
    std::vector<std::string> out{own_plate(40, 30, 10)};
    if (kind == 4)
      out.push_back(R"({"id":"f0","type":"fillet","edges":[{"body":0,"p":[20,0,10],"d":[1,0,0]},)"
                    R"({"body":0,"p":[20,30,10],"d":[1,0,0]}],"radius":2})");
    switch (kind) {
      case 0:
        out.push_back(R"({"id":"dr","type":"fillet","edges":)" + list + R"(,"radius":2})");
        break;
      case 1:
        out.push_back(R"({"id":"dr","type":"chamfer","edges":)" + list + R"(,"distance":2})");
        break;
      case 2:
        out.push_back(R"({"id":"dr","type":"shell","faces":)" + list + R"(,"thickness":2})");
        break;
      case 3:
        out.push_back(R"({"id":"dr","type":"draft","faces":)" + list +
                      R"(,"pull":[0,0,1],"angle":5,"fixedOrigin":[0,0,0],"fixedNormal":[0,0,1]})");
        break;
      default:
        out.push_back(R"({"id":"dr","type":"deleteFace","faces":)" + list + "}");
    }
    return out;
  };
  std::vector<KindPick> picks{{Dress::chamfer, [](double) { return at(0, 15, 0, 0, 1, 0); }},
                              {Dress::fillet, [](double) { return at(20, 0, 0, 1, 0, 0); }}};
  if (kind != 2) picks.push_back({Dress::plane, [](double) { return at(20, 15, 0, 0, 0, -1); }});
  if (kind == 3 || kind == 4) picks.push_back({Dress::chamfer, [](double) { return at(20, 0, 10, 1, 0, 0); }});
  return unchanged_case(
      r, names[kind],
      {{"its elements listed the other way round", part, picks, std::pair(Pick{{13, 15, 5}, {1, 0, 0}}, 1)}});
}

// A plate 40 x 30 x 10: split across x at 20 keeping the side beyond, or turned round keeping the side before it
// (the same piece); the plane's origin moved along it.
Case unchanged_splits(Rng& r) {
  const auto part = [](const std::string& origin, const std::string& normal, const std::string& keep) {
    return std::vector<std::string>{own_plate(40, 30, 10), R"({"id":"sp","type":"split","body":0,"origin":)" + origin +
                                                               R"(,"normal":)" + normal + R"(,"keep":")" + keep +
                                                               "\"}"};
  };
  const std::vector<KindPick> picks{{Dress::chamfer, [](double) { return at(20, 15, 10, 0, 1, 0); }},
                                    {Dress::fillet, [](double) { return at(40, 15, 10, 0, 1, 0); }},
                                    {Dress::chamfer, [](double) { return at(30, 0, 10, 1, 0, 0); }},
                                    {Dress::shell, [](double) { return at(20, 15, 5, -1, 0, 0); }},
                                    {Dress::plane, [](double) { return at(20, 15, 5, -1, 0, 0); }}};
  const auto cut = std::pair(Pick{{30, 15, 3}, {0, 0, 1}}, 1);
  return unchanged_case(
      r, "split",
      {{"the plane turned round, the other side kept",
        [=](bool a) { return a ? part("[20,0,0]", "[-1,0,0]", "negative") : part("[20,0,0]", "[1,0,0]", "positive"); },
        picks, cut},
       {"the plane's origin moved along it",
        [=](bool a) { return part(a ? "[20,25,7]" : "[20,0,0]", "[1,0,0]", "positive"); }, picks, cut}});
}

// A plate 40 x 30 x 10 and two blocks of their own cut from it or joined to it: the tools listed the other way
// round.
Case unchanged_combines(Rng& r) {
  const bool cut = r.below(2) == 0;
  const auto part = [cut](bool swapped) {
    return std::vector<std::string>{
        own_plate(40, 30, 10),
        sketch("ca", plane(0), {}, {region(rect(30, 10, 50, 20))}) + "," + extrude("ea", "ca", 10, "new"),
        sketch("cb", plane(0), {}, {region(rect(-10, 10, 10, 20))}) + "," + extrude("eb", "cb", 10, "new"),
        R"({"id":"cm","type":"combine","base":0,"tools":)" + std::string(swapped ? "[2,1]" : "[1,2]") +
            R"(,"operation":")" + (cut ? "cut" : "join") + "\"}"};
  };
  std::vector<KindPick> picks{{Dress::fillet, [](double) { return at(20, 0, 10, 1, 0, 0); }},
                              {Dress::plane, [](double) { return at(20, 5, 10, 0, 0, 1); }}};
  if (cut)
    picks.push_back({Dress::chamfer, [](double) { return at(30, 15, 10, 0, 1, 0); }});
  else
    picks.push_back({Dress::chamfer, [](double) { return at(50, 15, 10, 0, 1, 0); }});
  return unchanged_case(r, cut ? "combine, cut" : "combine, joined",
                        {{"tools listed the other way round", part, picks, std::pair(Pick{{20, 5, 5}, {0, 0, 1}}, 1)}});
}

// A plate 40 x 30 x 10 moved 10 along x: in one move, or in two.
Case unchanged_moves(Rng& r) {
  const auto part = [](bool two) {
    std::vector<std::string> out{own_plate(40, 30, 10)};
    if (two) {
      out.push_back(R"({"id":"mv","type":"moveBody","body":0,"translate":[4,0,0]})");
      out.push_back(R"({"id":"mw","type":"moveBody","body":0,"translate":[6,0,0]})");
    } else {
      out.push_back(R"({"id":"mv","type":"moveBody","body":0,"translate":[10,0,0]})");
    }
    return out;
  };
  std::vector<KindPick> picks;
  Case probe{"", ""};
  for (int i = 0; i < 6; ++i) {
    Rng again(static_cast<std::uint32_t>(i));
    probe.dress = i < 2 ? Dress::shell : i % 2 ? Dress::fillet : Dress::chamfer;
    pick_on_box(again, probe, 40, 30, 10);
    probe.pick.p[0] += 10;
    picks.push_back({probe.dress, [k = probe.pick](double) { return k; }});
  }
  return unchanged_case(r, "move body",
                        {{"the move made in two steps", part, picks, std::pair(Pick{{23, 15, 5}, {1, 0, 0}}, 1)}});
}

// A cylinder of radius 5 and height 20 with a modelled thread up its side, and a plate 40 x 30 x 10 grown a slab 2
// thick off its top: the edits every solid takes.
Case unchanged_threads_and_thickens(Rng& r) {
  if (r.below(2) == 0) {
    const auto part = [](bool) {
      return std::vector<std::string>{
          sketch("ts", plane(0), {}, {circle_region(0, 0, 5)}), extrude("te", "ts", 20, "new"),
          R"({"id":"th","type":"thread","body":0,"origin":[0,0,0],"axis":[0,0,1],"radius":5,"pitch":1,"length":6,)"
          R"("external":true,"modeled":true})"};
    };
    return unchanged_case(r, "thread",
                          {{"",
                            part,
                            {{Dress::chamfer, [](double) { return at(0, 5, 20, 1, 0, 0); }},
                             {Dress::plane, [](double) { return at(0, 0, 20, 0, 0, 1); }}},
                            std::pair(Pick{{0, 0, 15}, {0, 0, 1}}, 1)}});
  }
  const auto part = [](bool) {
    return std::vector<std::string>{own_plate(40, 30, 10),
                                    R"({"id":"tk","type":"thicken","faces":[{"body":0,"p":[20,15,10]}],"distance":2,)"
                                    R"("mode":"face"})"};
  };
  return unchanged_case(r, "thicken",
                        {{"",
                          part,
                          {{Dress::chamfer, [](double) { return at(20, 0, 12, 1, 0, 0); }, 1},
                           {Dress::shell, [](double) { return at(20, 15, 12, 0, 0, 1); }, 1, 0.3},
                           {Dress::chamfer, [](double) { return at(20, 0, 10, 1, 0, 0); }, 0}},
                          std::pair(Pick{{13, 15, 5}, {1, 0, 0}}, 2)}});
}

// A plate 100 x 40 x 10 with a boss of named lines (and a hole through the plate), copied: mirrored about x = 50
// (the plane's normal turned round), in a grid (its direction and spacing turned round, its features listed the
// other way), turned a quarter about an axis through the plate's middle (the axis turned round and the angle with
// it), to the points of a sketch (listed in another order, the base first).
Case unchanged_copies(Rng& r) {
  const int kind = r.below(4);
  struct Layout {
    double boss_x, boss_y;  // the boss's corner nearest the origin; it is 10 a side and 5 high
    double copy_x, copy_y;  // the same corner of its first copy
    const char* kind;
    const char* edit;
  };
  const Layout layouts[] = {
      {5, 5, 85, 5, "mirror", "the plane's normal turned round"},
      {5, 5, 35, 5, "rectangular pattern", "the direction and spacing turned round, the features listed the other way"},
      {40, 5, 55, 10, "circular pattern", "the axis turned round with the angle"},
      {5, 5, 45, 5, "sketch pattern", "the points listed in another order, the features listed the other way"}};
  const Layout l = layouts[kind];
  // The hole goes with the grid's and the sketch pattern's copies: (25, 10), its first copy 30 or 40 along.
  const bool hole = kind == 1 || kind == 3;
  const double hole_copy_x = kind == 1 ? 55 : 65;
  const auto part = [kind, l, hole](bool a) {
    const std::vector<Pt> q = rect(l.boss_x, l.boss_y, l.boss_x + 10, l.boss_y + 10);
    std::vector<std::string> out{plate(100, 40, 10), sketch("s2", plane(10), polygon_lines(q, "b"), {region(q)}),
                                 extrude("e2", "s2", 5, "join")};
    if (hole)
      out.push_back(
          sketch("s3", plane(10), {R"({"id":"k","k":"circle","c":[25,10],"r":3})"}, {circle_region(25, 10, 3)}) + "," +
          extrude("e3", "s3", 10, "cut", R"(,"through":true,"reverse":true)"));
    const std::string features = !hole ? R"(["e2"])" : a ? R"(["e3","e2"])" : R"(["e2","e3"])";
    if (kind == 0) {
      out.push_back(R"({"id":"m1","type":"mirror","body":0,"features":["e2"],"origin":[50,0,0],"normal":)" +
                    std::string(a ? "[-1,0,0]" : "[1,0,0]") + R"(,"merge":true})");
    } else if (kind == 1) {
      out.push_back(R"({"id":"p1","type":"patternRect","body":0,"features":)" + features + R"(,"dir1":)" +
                    std::string(a ? "[-1,0,0]" : "[1,0,0]") + R"(,"count1":3,"spacing1":)" + (a ? "-30" : "30") +
                    R"(,"dir2":[0,1,0],"count2":2,"spacing2":20})");
    } else if (kind == 2) {
      out.push_back(R"({"id":"p1","type":"patternCirc","body":0,"features":["e2"],"origin":[50,20,0],"axis":)" +
                    std::string(a ? "[0,0,-1]" : "[0,0,1]") + R"(,"count":2,"angle":)" + (a ? "-90" : "90") + "}");
    } else {
      std::vector<std::string> pts{R"({"id":"o","k":"point","a":[10,10]})", R"({"id":"u","k":"point","a":[50,10]})",
                                   R"({"id":"v","k":"point","a":[75,25]})"};
      if (a) std::swap(pts[1], pts[2]);
      out.push_back(sketch("s4", plane(10), pts, {}));
      out.push_back(R"({"id":"p1","type":"patternSketch","body":0,"features":)" + features + R"(,"sketch":"s4"})");
    }
    return out;
  };
  const double x = l.copy_x, y = l.copy_y;
  std::vector<KindPick> picks{{Dress::chamfer, [=](double) { return at(x + 5, y, 15, 1, 0, 0); }},
                              {Dress::fillet, [=](double) { return at(x + 10, y, 12, 0, 0, 1); }},
                              {Dress::plane, [=](double) { return at(x + 5, y + 5, 15, 0, 0, 1); }}};
  if (hole) picks.push_back({Dress::chamfer, [=](double) { return at(hole_copy_x + 3, 10, 10, 0, 1, 0); }});
  return unchanged_case(r, l.kind, {{l.edit, part, picks, std::pair(Pick{{50, 20, 5}, {0, 1, 0}}, 1)}});
}

// A box 20 x 30 x 10 as a mesh made a solid (its triangles listed in another order) or as a form's cube (its faces
// listed in another order).
Case unchanged_meshes_and_forms(Rng& r) {
  if (r.below(2) == 0) {
    const auto mesh = [](bool a) {
      std::vector<std::string> tris{"4,5,6", "4,6,7", "0,2,1", "0,3,2", "0,1,5", "0,5,4",
                                    "1,2,6", "1,6,5", "2,3,7", "2,7,6", "3,0,4", "3,4,7"};
      if (a) std::rotate(tris.begin(), tris.begin() + 5, tris.end());
      return R"({"id":"M","positions":[0,0,0,20,0,0,20,30,0,0,30,0,0,0,10,20,0,10,20,30,10,0,30,10],"indices":[)" +
             joined(tris) + "]}";
    };
    Unchanged u{"triangles listed in another order",
                [](bool) { return std::vector<std::string>{R"({"id":"ms","type":"meshSolid","mesh":"M"})"}; },
                {{Dress::chamfer, [](double) { return at(10, 0, 10, 1, 0, 0); }},
                 {Dress::chamfer, [](double) { return at(20, 15, 0, 0, 1, 0); }},
                 {Dress::plane, [](double) { return at(5, 5, 10, 0, 0, 1); }}}};
    // A mesh's body split and joined back is the same to the mesh's own precision, not to a millionth: it takes no
    // split.
    u.meshes = mesh;
    return unchanged_case(r, "mesh solid", {u});
  }
  const auto part = [](bool a) {
    std::vector<std::string> faces{"[0,3,2,1]", "[4,5,6,7]", "[0,1,5,4]", "[1,2,6,5]", "[2,3,7,6]", "[3,0,4,7]"};
    if (a) std::rotate(faces.begin(), faces.begin() + 2, faces.end());
    return std::vector<std::string>{
        R"({"id":"fm","type":"form","verts":[[-10,-10,-10],[10,-10,-10],[10,10,-10],[-10,10,-10],[-10,-10,10],)"
        R"([10,-10,10],[10,10,10],[-10,10,10]],"faces":[)" +
        joined(faces) + R"(],"creases":[[0,1],[0,3],[0,4],[1,2],[1,5],[2,3],[2,6],[3,7],[4,5],[4,7],[5,6],[6,7]]})"};
  };
  return unchanged_case(r, "form",
                        {{"faces listed in another order",
                          part,
                          {{Dress::fillet, [](double) { return at(0, -10, 10, 1, 0, 0); }, 0, 1},
                           {Dress::shell, [](double) { return at(0, 0, 10, 0, 0, 1); }, 0, 2},
                           {Dress::plane, [](double) { return at(0, 0, 10, 0, 0, 1); }}},
                          std::pair(Pick{{3, 0, 0}, {1, 0, 0}}, 1)}});
}

// A sheet base 60 x 40 of named lines with a flange off its front edge, a hole cut in it, or a contour flange
// along a line of three named pieces: the base's lines listed in another order, the flange's edge picked
// elsewhere along it, the cut's lines listed in another order, the contour's lines listed in another order.
Case unchanged_sheets(Rng& r) {
  const int kind = r.below(3);
  if (kind == 2) {
    const auto part = [](bool a) {
      std::vector<std::string> path{line_geom("a", {0, 0}, {30, 0}), line_geom("b", {30, 0}, {30, 20}),
                                    line_geom("c", {30, 20}, {50, 20})};
      if (a) std::rotate(path.begin(), path.begin() + 2, path.end());
      return std::vector<std::string>{
          sketch("cp", upright(0), path, {}),
          R"({"id":"ct","type":"smContour","path":{"sketch":"cp","geom":[]},"width":40,"thickness":2,)"
          R"("bendRadius":2,"kFactor":0.44})"};
    };
    return unchanged_case(r, "sheet contour",
                          {{"path lines listed in another order",
                            part,
                            {{Dress::chamfer, [](double) { return at(0, -20, 0, 0, 1, 0); }},
                             {Dress::fillet, [](double) { return at(15, 0, 0, 1, 0, 0); }},
                             {Dress::fillet, [](double) { return at(15, -40, -2, 1, 0, 0); }}}}});
  }
  const auto part = [kind](int edit) {
    const std::vector<Pt> q = rect(0, 0, 60, 40);
    std::vector<std::string> out{
        sketch("s1", plane(0), polygon_lines(q, "s", kind == 0 && edit == 1 ? 2 : 0), {region(q)}),
        R"({"id":"b","type":"smFace","sketch":"s1","thickness":2,"bendRadius":2,"kFactor":0.44})",
        R"({"id":"fl","type":"smFlange","edge":{"body":0,"p":)" +
            std::string(kind == 0 && edit == 2 ? "[45,0,2]" : "[30,0,2]") + R"(},"angle":90,"length":15})"};
    if (kind == 1) {
      const std::vector<Pt> h = rect(20, 15, 30, 25);
      out.push_back(sketch("sc", plane(2), polygon_lines(h, "h", edit ? 3 : 0), {region(h)}));
      out.push_back(R"({"id":"sx","type":"smCut","sketch":"sc"})");
    }
    return out;
  };
  const std::vector<KindPick> picks{{Dress::chamfer, [](double) { return at(30, -4, 19, 1, 0, 0); }},
                                    {Dress::chamfer, [](double) { return at(60, 20, 0, 0, 1, 0); }},
                                    {Dress::chamfer, [](double) { return at(30, 40, 2, 1, 0, 0); }}};
  if (kind == 0)
    return unchanged_case(
        r, "sheet metal",
        {{"the base's lines listed in another order", [=](bool a) { return part(a ? 1 : 0); }, picks},
         {"the flange's edge picked elsewhere along it", [=](bool a) { return part(a ? 2 : 0); }, picks}});
  std::vector<KindPick> cut = picks;
  cut.push_back({Dress::chamfer, [](double) { return at(25, 15, 2, 1, 0, 0); }});
  return unchanged_case(r, "sheet cut",
                        {{"the cut's lines listed in another order", [=](bool a) { return part(a ? 1 : 0); }, cut}});
}

// A plate 100 x 40 x 10 drilled at two clicked centres, with or without the ids the page keeps with them, or at the
// centre points of a sketch, a counterbore at each: the centres listed the other way round.
Case unchanged_holes(Rng& r) {
  const int kind = r.below(3);
  const auto part = [kind](bool a) {
    std::vector<std::string> out{plate(100, 40, 10)};
    std::vector<std::string> ps{v3(25, 20, 10), v3(70, 20, 10)}, ids{R"("ka")", R"("kb")"};
    std::vector<std::string> pts{R"({"id":"pa","k":"point","a":[25,20]})", R"({"id":"pb","k":"point","a":[70,20]})"};
    if (a) {
      std::swap(ps[0], ps[1]);
      std::swap(ids[0], ids[1]);
      std::swap(pts[0], pts[1]);
    }
    const std::string drill = R"("normal":[0,0,1],"diameter":6,"depth":0,"through":true,"holeType":"counterbore",)"
                              R"("cbDiameter":10,"cbDepth":3)";
    if (kind == 2) {
      out.push_back(sketch("hs", plane(10), pts, {}));
      out.push_back(R"({"id":"h1","type":"hole","body":0,"sketch":"hs",)" + drill + "}");
    } else {
      out.push_back(R"({"id":"h1","type":"hole","body":0,"positions":[)" + joined(ps) + "]" +
                    (kind == 1 ? R"(,"positionIds":[)" + joined(ids) + "]" : "") + "," + drill + "}");
    }
    return out;
  };
  const std::vector<KindPick> picks{{Dress::chamfer, [](double) { return at(30, 20, 10, 0, 1, 0); }},
                                    {Dress::chamfer, [](double) { return at(70, 17, 7, 1, 0, 0); }},
                                    {Dress::fillet, [](double) { return at(25, 17, 0, 1, 0, 0); }},
                                    {Dress::chamfer, [](double) { return at(50, 0, 10, 1, 0, 0); }},
                                    {Dress::plane, [](double) { return at(70, 24, 7, 0, 0, 1); }}};
  const char* kinds[] = {"hole, clicked centres", "hole, centres with ids", "hole, sketch centres"};
  return unchanged_case(r, "hole",
                        {{std::string(kinds[kind]) + " listed the other way round", part, picks,
                          std::pair(Pick{{45, 20, 5}, {1, 0, 0}}, 1)}});
}

// A sheet lofted between two lines 50 long, 30 apart, 10 and 15 high, each drawn of a named line: both drawn anew with
// new ids.
Case unchanged_sheet_lofts(Rng& r) {
  const auto part = [](bool a) {
    return std::vector<std::string>{
        sketch("l1", upright(0), {line_geom(a ? "na" : "a", {0, 0}, {50, 0})}, {}),
        sketch("l2", upright(-30), {line_geom(a ? "nb" : "b", {0, 15}, {50, 15})}, {}),
        R"({"id":"lo","type":"smLoft","path":{"sketch":"l1","geom":[]},"path2":{"sketch":"l2","geom":[]},)"
        R"("thickness":2})"};
  };
  return unchanged_case(r, "sheet loft",
                        {{"both lines drawn anew with new ids",
                          part,
                          {{Dress::chamfer, [](double) { return at(25, 0, 0, 1, 0, 0); }},
                           {Dress::chamfer, [](double) { return at(25, -30, 15, 1, 0, 0); }},
                           {Dress::fillet, [](double) { return at(0, -15, 7.5, 0, -30, 15); }}}}});
}

using Family = Case (*)(Rng&);
using Shares = std::vector<std::pair<Family, int>>;
// Each family with its share of the cases: the slow ones (a rib's booleans, a form's patches, a mesh's many faces)
// fewer.
const Shares kFamilies = {
    {circular_count, 2}, {rectangular_count, 2}, {hole_centres, 2}, {sketch_pattern, 2},   {regions, 2},
    {line_pieces, 2},    {form_cage, 1},         {mesh, 1},         {import_repointed, 2}, {sweep_path, 2},
    {rib_line, 1},       {mirrors, 1},           {grids, 1},        {sheets, 1},           {body_list, 1}};
// The families of the other kinds, after the cases of the first ones, so those stay the cases they were.
const Shares kKindFamilies = {{revolves, 1},       {lofts, 1},      {stitches, 1}, {pipes, 1},         {coils, 1},
                              {embosses, 1},       {derives, 1},    {drafts, 1},   {threads, 1},       {splits, 1},
                              {combines, 1},       {moves, 1},      {thickens, 1}, {deleted_faces, 1}, {sheet_cuts, 1},
                              {sheet_contours, 1}, {sheet_lofts, 1}};
constexpr int kFirstCases = 2480;
constexpr int kKindCases = 680;
// The edits that keep the shape, after those, one family per kind of feature edited.
const Shares kUnchangedFamilies = {{unchanged_extrudes, 3},
                                   {unchanged_revolves, 2},
                                   {unchanged_lofts, 2},
                                   {unchanged_sweeps, 2},
                                   {unchanged_stitches, 1},
                                   {unchanged_pipes, 2},
                                   {unchanged_coils, 1},
                                   {unchanged_ribs, 1},
                                   {unchanged_embosses, 2},
                                   {unchanged_files, 2},
                                   {unchanged_dressed, 5},
                                   {unchanged_splits, 1},
                                   {unchanged_combines, 2},
                                   {unchanged_moves, 1},
                                   {unchanged_threads_and_thickens, 2},
                                   {unchanged_copies, 4},
                                   {unchanged_meshes_and_forms, 2},
                                   {unchanged_sheets, 3},
                                   {unchanged_holes, 2},
                                   {unchanged_sheet_lofts, 1}};
constexpr int kUnchangedCases = 400;

Family family_of(int i) {
  const Shares& families = i < kFirstCases                ? kFamilies
                           : i < kFirstCases + kKindCases ? kKindFamilies
                                                          : kUnchangedFamilies;
  if (i >= kFirstCases + kKindCases)
    i -= kFirstCases + kKindCases;
  else if (i >= kFirstCases)
    i -= kFirstCases;
  int total = 0;
  for (const auto& f : families) total += f.second;
  int at = i % total;
  for (const auto& [family, share] : families) {
    if (at < share) return family;
    at -= share;
  }
  return families[0].first;
}

// ---------------------------------------------------------------- running a case

struct Built {
  bool others_ok = true;  // every feature but the picking one built
  std::string error;      // the picking feature's failure; empty when it built
  std::vector<BodyInfo> bodies;
  std::vector<double> plane;  // where the picking feature's work plane stands, when it is one
  std::vector<ResolvedPick> picks;
  // The names the rebuild gave two elements: by a builder, after the id of the feature it built ("<feature>: <name>"),
  // and read off a body, after its key.
  std::vector<std::string> twice;
};

// Rebuilds, each text once: many cases share a part before their edit, or the part picked fresh. The states after
// each feature are kept as the product keeps them between rebuilds, so the features before the picking one are
// built once for all the cases that share them, and a stored pick and a fresh one are tried on the same part.
class Rebuilds {
 public:
  // A text another thread is rebuilding now is waited for, not rebuilt beside it.
  Built operator()(const std::string& text) {
    std::promise<Built> promise;
    std::shared_future<Built> done;
    {
      std::lock_guard lock(mutex_);
      auto [it, added] = done_.try_emplace(text);
      if (added) {
        it->second = promise.get_future().share();
        ++count_;
      } else {
        done = it->second;
      }
    }
    if (done.valid()) return done.get();
    Built out = build(text);
    promise.set_value(out);
    return out;
  }
  int count() const { return count_; }

 private:
  Built build(const std::string& text) {
    Built out;
    auto d = document_from_json(text);
    if (!d.ok()) {
      out.others_ok = false;
      out.error = d.error();
      return out;
    }
    // The builders note every name they give twice while they build each feature, whatever the feature's kind.
    kernel::watch_names_given_twice(true);
    const RebuildOutput r = rebuild_document_cached(*d, states_);
    out.twice = kernel::names_given_twice();
    kernel::watch_names_given_twice(false);
    for (const FeatureStatus& s : r.features) {
      if (s.id == "x") {
        if (!s.ok) out.error = s.error.value_or("failed");
        if (s.picks) out.picks = *s.picks;
        if (s.refs && !s.refs->empty() && s.refs->front()) {
          const RefNumbers n = ref_numbers(*s.refs->front());
          out.plane.assign(n.begin(), n.end());
        }
      } else if (!s.ok) {
        out.others_ok = false;
        out.error = s.id + ": " + s.error.value_or("failed");
      }
    }
    out.bodies = r.infos;
    // Every generated part keeps every name unique within its body: two edges or vertices of one name that no
    // split explains would leave a pick on one free to land on the other.
    for (std::size_t i = 0; i < r.bodies.size(); ++i)
      if (const auto twice = names_given_twice(r.bodies[i]))
        for (const std::string& name : *twice) out.twice.push_back("body " + r.infos[i].key + ": " + name);
    return out;
  }

  std::mutex mutex_;
  std::map<std::string, std::shared_future<Built>> done_;
  int count_ = 0;
  // The cases run family by family: the states of the last few hundred rebuilds hold every part a family shares.
  RebuildCache states_{512.0 * 1024 * 1024, 400};
};

bool same_bodies(const Built& a, const Built& b) {
  if (a.bodies.size() != b.bodies.size() || a.plane.size() != b.plane.size()) return false;
  // A work plane stands where it stood: its point and normal (its origin lies where it was picked).
  for (std::size_t k = 1; k < std::min<std::size_t>(a.plane.size(), 7); ++k)
    if (std::abs(a.plane[k] - b.plane[k]) > 1e-6) return false;
  const auto near = [](double x, double y, double scale) { return std::abs(x - y) <= 1e-6 * std::max(1.0, scale); };
  for (size_t i = 0; i < a.bodies.size(); ++i) {
    const BodyInfo &p = a.bodies[i], &q = b.bodies[i];
    if (!near(p.volume, q.volume, q.volume) || !near(p.area, q.area, q.area)) return false;
    for (int k = 0; k < 3; ++k)
      if (!near(p.cog[static_cast<size_t>(k)], q.cog[static_cast<size_t>(k)], 1)) return false;
  }
  return true;
}

enum class Outcome { exact, loud, refused, silent };

// What a case whose edit should keep the shape is told when the edit changed it after all: the table's own fault.
constexpr const char* kShapeChanged = "the edit that keeps the shape changed it";

struct Verdict {
  Outcome outcome = Outcome::refused;
  std::string why;
};

// A case's verdict; `twice` gathers every name its rebuilds gave two elements, which fails the case whatever its
// outcome.
Verdict run(const Case& c, Rebuilds& rebuilds, std::set<std::string>& twice) {
  const auto rebuilt = [&](const std::string& text) {
    Built b = rebuilds(text);
    twice.insert(b.twice.begin(), b.twice.end());
    return b;
  };
  const Built first = rebuilt(c.before(dress_text(c, pick_text(c.pick, "", c.body))));
  if (!first.others_ok || !first.error.empty()) return {Outcome::refused, "the part before the edit: " + first.error};
  // The pick as the page stores it after the first rebuild: its name, its place and its body's key.
  Pick stored = c.pick;
  std::string name, key;
  for (const ResolvedPick& k : first.picks) {
    if (k.index != 0) continue;
    name = k.name;
    key = k.body_key;
    for (int i = 0; i < 3; ++i) stored.p[i] = k.p[static_cast<size_t>(i)];
  }
  if (name.empty()) return {Outcome::refused, "the first rebuild named no element"};
  const Built got = rebuilt(c.after(dress_text(c, pick_text(stored, name, c.body, key))));
  // The features before the picking one are those of the part picked fresh: a loud failure needs no fresh pick.
  if (!got.others_ok) return {Outcome::refused, "the edit broke the part: " + got.error};
  if (!got.error.empty()) return {Outcome::loud, got.error};
  const Built fresh = rebuilt(c.after(dress_text(c, pick_text(c.moved.value_or(c.pick), "", c.body_after))));
  if (!fresh.others_ok) return {Outcome::refused, "the edit broke the part: " + fresh.error};
  if (c.same_shape && (!fresh.error.empty() || !same_bodies(fresh, first)))
    return {Outcome::refused, std::string(kShapeChanged) + (fresh.error.empty() ? "" : ": " + fresh.error)};
  // Built: on the element meant, or not at all when the fresh pick finds nothing there.
  if (!fresh.error.empty()) return {Outcome::silent, "built, where the fresh pick fails: " + fresh.error};
  if (same_bodies(got, fresh)) return {Outcome::exact, ""};
  std::ostringstream o;
  o << "stored " << name << ": volume " << (got.bodies.empty() ? 0 : got.bodies[0].volume) << " instead of "
    << (fresh.bodies.empty() ? 0 : fresh.bodies[0].volume);
  return {Outcome::silent, o.str()};
}

// The seconds a family's cases took on two threads of two busy cores, measured once: they only share the families
// out among the shards evenly, and a family not listed counts a second.
const std::map<std::string, double> kFamilySeconds = {{"meshes", 36},
                                                      {"form cages", 18},
                                                      {"regions", 15},
                                                      {"thread", 14},
                                                      {"hole centres", 13.5},
                                                      {"sweep paths", 12},
                                                      {"sketch pattern points", 11},
                                                      {"sketch line pieces", 9},
                                                      {"mirrors", 9},
                                                      {"grids", 7},
                                                      {"rib lines", 6},
                                                      {"coil", 6},
                                                      {"loft", 6},
                                                      {"sheet metal", 6},
                                                      {"sheet contour", 5},
                                                      {"same shape: loft", 5},
                                                      {"re-pointed imports", 4},
                                                      {"pipe", 3.3},
                                                      {"body list", 3},
                                                      {"split", 3},
                                                      {"thicken", 3},
                                                      {"sheet loft", 3},
                                                      {"same shape: thread", 3},
                                                      {"move body", 3}};

// The families of shard `shard` of `shards` (from 1), whole families so that their cases share their parts: each
// family in turn, the costliest first, to the shard that has cost least so far.
std::set<std::string> families_of_shard(const std::vector<Case>& cases, int shard, int shards) {
  std::map<std::string, double> cost;
  for (const Case& c : cases) {
    const auto known = kFamilySeconds.find(c.family);
    cost[c.family] = known != kFamilySeconds.end() ? known->second : 1.0;
  }
  std::vector<std::pair<std::string, double>> by_cost(cost.begin(), cost.end());
  std::stable_sort(by_cost.begin(), by_cost.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<double> load(static_cast<std::size_t>(shards), 0.0);
  std::set<std::string> out;
  for (const auto& [family, seconds] : by_cost) {
    const auto least = std::min_element(load.begin(), load.end());
    *least += seconds;
    if (least - load.begin() == shard - 1) out.insert(family);
  }
  return out;
}

TEST(RenumberingEditsTable, NoPickFollowsItsNameOntoAnotherElement) {
  const int kCases = std::getenv("KORVEL_TABLE_CASES") ? std::atoi(std::getenv("KORVEL_TABLE_CASES"))
                                                       : kFirstCases + kKindCases + kUnchangedCases;
  constexpr std::uint32_t kSeed = 20261216;
  // The first case run: all of them unless asked otherwise (KORVEL_TABLE_FIRST, to look at the later families alone).
  const int first = std::getenv("KORVEL_TABLE_FIRST") ? std::atoi(std::getenv("KORVEL_TABLE_FIRST")) : 0;
  // And of those, one family's alone when asked (KORVEL_TABLE_FAMILY), to time it or look at it.
  const char* only = std::getenv("KORVEL_TABLE_FAMILY");
  // Or one shard's families, "<shard>/<shards>" (KORVEL_TABLE_SHARD): ctest runs the table as shards side by side.
  int shard = 0, shards = 0;
  if (const char* s = std::getenv("KORVEL_TABLE_SHARD")) ASSERT_EQ(std::sscanf(s, "%d/%d", &shard, &shards), 2) << s;
  ASSERT_TRUE(shards == 0 || (shard >= 1 && shard <= shards)) << "shard " << shard << " of " << shards;
  std::vector<Case> cases;
  std::vector<int> number;  // each case's place in the whole table
  for (int i = first; i < kCases; ++i) {
    Rng r(kSeed + static_cast<std::uint32_t>(i));
    Case c = family_of(i)(r);
    if (only == nullptr || c.family == only) {
      cases.push_back(std::move(c));
      number.push_back(i);
    }
  }
  if (shards > 0) {
    const std::set<std::string> mine = families_of_shard(cases, shard, shards);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cases.size(); ++i)
      if (mine.count(cases[i].family)) {
        if (kept != i) cases[kept] = std::move(cases[i]);
        number[kept++] = number[i];
      }
    cases.resize(kept);
    number.resize(kept);
  }
  Rebuilds rebuilds;
  std::vector<Verdict> results(cases.size());
  std::vector<std::set<std::string>> twice_in(cases.size());
  std::vector<double> seconds(cases.size());
  // Family by family, so the parts a family's cases share are still kept when the next of its cases needs them.
  std::vector<size_t> order(cases.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cases[a].family < cases[b].family; });
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t k = next++; k < order.size(); k = next++) {
      const size_t i = order[k];
      const auto t0 = std::chrono::steady_clock::now();
      results[i] = run(cases[i], rebuilds, twice_in[i]);
      seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
  };
  // The cases run side by side, one thread to a core: the kernel's own parallel loops would only contend with them
  // for the same cores, so each case runs its loops itself.
  const tbb::global_control serial_kernel(tbb::global_control::max_allowed_parallelism, 1);
  std::vector<std::thread> threads;
  // As many threads as the cores this process may run on, two to four: more only wait on each other.
  cpu_set_t cores;
  const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 2;
  // A shard takes two: ctest gives each two cores and runs the others beside it.
  for (int t = 0; t < std::clamp(usable, 2, shards > 0 ? 2 : 4); ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();

  std::map<std::string, std::array<int, 4>> counts;
  std::map<std::string, double> spent;
  for (size_t i = 0; i < cases.size(); ++i) spent[cases[i].family] += seconds[i];
  int silent = 0, shape_changed = 0, twice = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    ++counts[cases[i].family][static_cast<size_t>(results[i].outcome)];
    if (!twice_in[i].empty() && ++twice <= 20)
      ADD_FAILURE() << "case " << number[i] << " (" << cases[i].family << ", " << cases[i].edit
                    << ") gave a name twice, " << twice_in[i].size() << " in all, the first: " << *twice_in[i].begin();
    if (results[i].outcome == Outcome::silent) {
      if (++silent <= 20)
        ADD_FAILURE() << "case " << number[i] << " (" << cases[i].family << ", " << cases[i].edit
                      << "): " << results[i].why;
    }
    if (std::getenv("KORVEL_TABLE_LOUD") && results[i].outcome == Outcome::loud)
      std::cout << "LOUD " << cases[i].family << " | " << cases[i].edit << " | " << results[i].why << " | pick "
                << cases[i].pick.p[0] << "," << cases[i].pick.p[1] << "," << cases[i].pick.p[2] << " dress "
                << static_cast<int>(cases[i].dress) << "\n";
    if (results[i].why.starts_with(kShapeChanged) && ++shape_changed <= 20)
      ADD_FAILURE() << "case " << number[i] << " (" << cases[i].family << ", " << cases[i].edit
                    << "): " << results[i].why;
  }
  std::ostringstream table;
  table << "family: exact / loud / refused / silent\n";
  std::array<int, 4> total{};
  for (const auto& [family, n] : counts) {
    table << "  " << family << ": " << n[0] << " / " << n[1] << " / " << n[2] << " / " << n[3] << "  (" << spent[family]
          << " s)\n";
    for (size_t k = 0; k < 4; ++k) total[k] += n[k];
  }
  table << "  all " << cases.size() << " cases: " << total[0] << " / " << total[1] << " / " << total[2] << " / "
        << total[3] << " (" << rebuilds.count() << " rebuilds)\n";
  std::cout << table.str();
  EXPECT_EQ(silent, 0) << table.str();
  EXPECT_EQ(twice, 0) << "cases whose rebuilds gave a name to two elements";
  // Most cases keep their element: a table that only refuses shows nothing.
  EXPECT_GT(total[0], static_cast<int>(cases.size()) / 2) << table.str();
  for (const auto& [family, n] : counts) EXPECT_GT(n[0] + n[1], 0) << family << " ran no case";
  // Where the element plainly stays (a sheet's pieces, a mirror's copy, a grid's cell, a body whose list
  // changed), a pick follows it far more often than it fails.
  for (const char* family :
       {"sheet metal", "sheet cut", "sheet contour", "sheet loft", "mirrors", "grids", "body list"})
    if (shards == 0 || counts.count(family))
      EXPECT_GT(counts[family][0], counts[family][1]) << family << ": " << table.str();
  // After an edit that keeps every body as it was the element is plainly there: a pick keeps it far more often than
  // it fails, in every family.
  for (const auto& [family, n] : counts)
    if (family.starts_with("same shape: ")) {
      EXPECT_GT(n[0], n[1]) << family << ": " << table.str();
    }
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// The kinds of feature the table's parts hold, read from the kind registry's tags in the documents of a few
// hundred cases (every family comes up many times over).
std::set<std::string> kinds_in_the_table() {
  std::set<std::string> found;
  for (int n = 0; n < 800; ++n) {
    const int i = n < 400 ? n : kFirstCases + n - 400;
    Rng r(20261216u + static_cast<std::uint32_t>(i));
    const Case c = family_of(i)(r);
    const Pick& k = c.pick;
    for (const std::string& text :
         {c.before(dress_text(c, pick_text(k, ""))), c.after(dress_text(c, pick_text(k, "")))})
      for (std::size_t kind = 0; kind < kKindCount; ++kind)
        if (text.find(R"("type":")" + std::string(kind_tag(kind)) + "\"") != std::string::npos)
          found.insert(std::string(kind_tag(kind)));
  }
  return found;
}

// Every kind of the registry that makes faces or edges is edited in the table, or named here with the reason it
// is not yet: a kind added to the registry fails this test until a family of the table builds it.
TEST(RenumberingEditsTable, EveryKindThatMakesFacesIsInTheTableOrNamedHere) {
  // Kinds that make no face or edge of a body.
  const std::set<std::string> faceless{"sketch", "sketch3d", "workPlane", "workAxis", "workPoint", "ucs"};
  // Kinds the table does not edit yet, each with the reason: none now.
  const std::set<std::string> not_yet;
  const std::set<std::string> in_table = kinds_in_the_table();
  for (std::size_t kind = 0; kind < kKindCount; ++kind) {
    const std::string tag(kind_tag(kind));
    if (faceless.count(tag)) continue;
    EXPECT_TRUE(in_table.count(tag) || not_yet.count(tag)) << tag << " is in no family of the table";
    EXPECT_FALSE(in_table.count(tag) && not_yet.count(tag)) << tag << " is in the table now: take it off the list";
  }
}

}  // namespace
}  // namespace korvel
