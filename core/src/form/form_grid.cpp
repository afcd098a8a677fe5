// Growing rectangular grids of smoothly joined patches, so a regular region reaches the kernel as one face.
#include "form/form_grid.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "kernel/base/large_buffer.h"

namespace korvel {
namespace {

std::size_t at(FaceList::Face f, int k) { return f[static_cast<std::size_t>(((k % 4) + 4) % 4)]; }

// The patch pole at the cell's local position (s along u, t along v).
const Vec3& cell_pole(const FormPatches& form, const FormCell& c, int s, int t) {
  int i = s, j = t;
  switch (c.orientation) {
    case 1:
      i = 3 - t, j = s;
      break;
    case 2:
      i = 3 - s, j = 3 - t;
      break;
    case 3:
      i = t, j = 3 - s;
      break;
    default:
      break;
  }
  return form.patches[c.patch][static_cast<std::size_t>(4 * i + j)];
}

// The edge a cell crosses in a direction: the side from its face's corner o + 1 to o + 2, o + 2 to o + 3,
// o + 3 to o, or o to o + 1.
const EdgeTable::Edge& side(const FormPatches& form, const FormCell& c, int direction) {
  static constexpr int kFirstCorner[4] = {1, 2, 3, 0};
  const std::size_t k = static_cast<std::size_t>((c.orientation + kFirstCorner[direction & 3]) % 4);
  return form.topo.edges[form.topo.side_edge(c.patch, k)];
}

struct Box {
  double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  std::numeric_limits<double>::infinity()};
  double hi[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity()};
  void add(const Vec3& p) {
    for (int k = 0; k < 3; ++k) {
      if (std::isnan(p[k])) continue;
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  double diagonal() const {
    double sum = 0;
    for (int k = 0; k < 3; ++k)
      if (hi[k] >= lo[k]) sum += (hi[k] - lo[k]) * (hi[k] - lo[k]);
    return std::sqrt(sum);
  }
};

using Grid = std::deque<std::deque<FormCell>>;

}  // namespace

double form_merge_tolerance(const FormPatches& form) {
  Box box;
  for (const auto& p : form.patches)
    for (const auto& q : p) box.add(q);
  return std::max(1.0, box.diagonal()) * 1e-7;
}

std::optional<FormCell> form_patch_neighbour(const FormPatches& form, const FormCell& cell, int direction,
                                             double tolerance) {
  const FaceList::Face f = form.cage.faces[cell.patch];
  const int o = cell.orientation;
  const EdgeTable::Edge& e = side(form, cell, direction);
  if (e.sharp) return std::nullopt;
  const auto sides = e.sides();
  auto other = std::find_if(sides.begin(), sides.end(), [&](std::size_t g) { return g != cell.patch; });
  if (other == sides.end()) return std::nullopt;
  const std::size_t gi = *other;
  const FaceList::Face g = form.cage.faces[gi];
  // The vertex that fixes the neighbour's orientation, the corner that must follow or precede it in g,
  // and the orientation it then has.
  std::size_t named = 0, must = 0;
  int step = 0, shift = 0;
  switch (direction) {
    case 0:
      named = at(f, o + 1), must = at(f, o + 2), step = -1, shift = 0;
      break;
    case 1:
      named = at(f, o - 1), must = at(f, o + 2), step = 1, shift = 0;
      break;
    case 2:
      named = at(f, o), must = at(f, o - 1), step = 1, shift = -1;
      break;
    default:
      named = at(f, o + 1), must = at(f, o), step = 1, shift = 2;
      break;
  }
  auto pos = std::find(g.begin(), g.end(), named);
  if (pos == g.end()) return std::nullopt;
  const int k = static_cast<int>(pos - g.begin());
  if (at(g, k + step) != must) return std::nullopt;
  const FormCell next{gi, (((k + shift) % 4) + 4) % 4};
  // Smooth join: along each pole row across the side, the side pole halfway between its inner neighbours.
  for (int r = 0; r < 4; ++r) {
    Vec3 G, F, O;
    switch (direction) {
      case 0:
        G = cell_pole(form, cell, 3, r), F = cell_pole(form, cell, 2, r), O = cell_pole(form, next, 1, r);
        break;
      case 1:
        G = cell_pole(form, cell, r, 3), F = cell_pole(form, cell, r, 2), O = cell_pole(form, next, r, 1);
        break;
      case 2:
        G = cell_pole(form, cell, 0, r), F = cell_pole(form, cell, 1, r), O = cell_pole(form, next, 2, r);
        break;
      default:
        G = cell_pole(form, cell, r, 0), F = cell_pole(form, cell, r, 1), O = cell_pole(form, next, r, 2);
        break;
    }
    double sum = 0;
    for (int c = 0; c < 3; ++c) sum += (F[c] + O[c] - 2 * G[c]) * (F[c] + O[c] - 2 * G[c]);
    if (!(std::sqrt(sum) <= tolerance)) return std::nullopt;
  }
  return next;
}

namespace {

// The grid's cells along its side in a direction, into a list the caller keeps.
void boundary_cells(const Grid& grid, int direction, std::vector<FormCell>& out) {
  out.clear();
  switch (direction) {
    case 0:
      for (const auto& row : grid) out.push_back(row.back());
      break;
    case 1:
      out.assign(grid.back().begin(), grid.back().end());
      break;
    case 2:
      for (const auto& row : grid) out.push_back(row.front());
      break;
    default:
      out.assign(grid.front().begin(), grid.front().end());
      break;
  }
}

// What one grid's growth keeps between its steps: the side's cells, the line of candidates, and which patch is
// a candidate of the line being tried (by the number of that try), so a long line needs no search of itself.
struct Growth {
  std::vector<FormCell> side, line;
  std::vector<std::size_t> tried_in;
  std::size_t attempt = 0;
};

bool grow(const FormPatches& form, Grid& grid, std::vector<bool>& visited, std::vector<bool>& in_grid, int direction,
          double tolerance, Growth& growth) {
  std::vector<FormCell>& line = growth.line;
  line.clear();
  const std::size_t attempt = ++growth.attempt;
  boundary_cells(grid, direction, growth.side);
  for (const FormCell& c : growth.side) {
    auto n = form_patch_neighbour(form, c, direction, tolerance);
    if (!n || visited[n->patch]) return false;
    if (growth.tried_in[n->patch] == attempt) return false;
    growth.tried_in[n->patch] = attempt;
    line.push_back(*n);
  }
  // A grid never closes round a ring of quads onto itself.
  for (const FormCell& c : line) {
    for (std::size_t g : side(form, c, direction).sides())
      if (g != c.patch && in_grid[g]) return false;
  }
  const int along = direction % 2 == 0 ? 1 : 0;
  for (std::size_t r = 1; r < line.size(); ++r) {
    auto n = form_patch_neighbour(form, line[r - 1], along, tolerance);
    if (!n || !(*n == line[r])) return false;
  }
  for (const FormCell& c : line) visited[c.patch] = in_grid[c.patch] = true;
  switch (direction) {
    case 0:
      for (std::size_t r = 0; r < line.size(); ++r) grid[r].push_back(line[r]);
      break;
    case 1:
      grid.emplace_back(line.begin(), line.end());
      break;
    case 2:
      for (std::size_t r = 0; r < line.size(); ++r) grid[r].push_front(line[r]);
      break;
    default:
      grid.emplace_front(line.begin(), line.end());
      break;
  }
  return true;
}

FormPatch write_grid(const FormPatches& form, const Grid& grid) {
  FormPatch out;
  out.u = static_cast<std::uint32_t>(grid.front().size());
  out.v = static_cast<std::uint32_t>(grid.size());
  const std::size_t rows = 3 * out.v + 1;
  reserve_large(out.poles, (3 * out.u + 1) * rows);
  out.poles.resize((3 * out.u + 1) * rows);
  for (std::size_t r = 0; r < grid.size(); ++r)
    for (std::size_t c = 0; c < grid[r].size(); ++c)
      for (int s = 0; s < 4; ++s)
        for (int t = 0; t < 4; ++t)
          out.poles[(3 * c + static_cast<std::size_t>(s)) * rows + 3 * r + static_cast<std::size_t>(t)] =
              cell_pole(form, grid[r][c], s, t);
  auto sharp = [&](const FormCell& c, int direction) { return side(form, c, direction).sharp; };
  for (const auto& row : grid) out.flags.push_back(sharp(row.front(), 2));
  for (const auto& row : grid) out.flags.push_back(sharp(row.back(), 0));
  for (const FormCell& c : grid.front()) out.flags.push_back(sharp(c, 3));
  for (const FormCell& c : grid.back()) out.flags.push_back(sharp(c, 1));
  return out;
}

}  // namespace

std::vector<FormPatch> form_grids(const FormPatches& form) {
  const double tolerance = form_merge_tolerance(form);
  const std::size_t n = form.patches.size();
  std::vector<bool> visited(n, false), in_grid(n, false);
  std::vector<FormPatch> out;
  Growth growth;
  growth.tried_in.assign(n, 0);
  for (std::size_t p = 0; p < n; ++p) {
    if (visited[p]) continue;
    visited[p] = true;
    Grid grid{{FormCell{p, 0}}};
    in_grid[p] = true;
    for (bool grew = true; grew;) {
      grew = false;
      for (int direction = 0; direction < 4; ++direction)
        if (grow(form, grid, visited, in_grid, direction, tolerance, growth)) grew = true;
    }
    out.push_back(write_grid(form, grid));
    out.back().origin = static_cast<std::uint32_t>(p);
    for (const auto& row : grid)
      for (const FormCell& c : row) in_grid[c.patch] = false;
  }
  return out;
}

}  // namespace korvel
