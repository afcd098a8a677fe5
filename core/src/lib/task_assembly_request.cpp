// The `assembly_request` body: the parts of an assembly rebuilt from their documents, then written as
// a STEP assembly, projected into drawing views, or checked for overlapping instances.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "assembly_request.h"
#include "common/json/json_text.h"
#include "common/json/writer.h"
#include "drawing/projection.h"
#include "export_model.h"
#include "kernel_call.h"
#include "model/document.h"
#include "model/limits.h"
#include "model/requests.h"
#include "occt/bindings.h"
#include "occt/exchange.h"
#include "rebuild/apply.h"
#include "rebuild/rebuild.h"
#include "tasks.h"

namespace korvel {

namespace {

constexpr double kBoxSlack = 1e-6;          // mm: boxes that touch still go to the exact test
constexpr double kMinBodyVolume = 1e-9;     // mm3: below it a body is a surface, not a solid
constexpr double kMinOverlapVolume = 1e-6;  // mm3: a summed overlap at or below it is touching
// How far R / s may stray from a rotation: the front end stores ten decimals.
constexpr double kRotationTolerance = 1e-6;

using Matrix3 = std::array<std::array<double, 3>, 3>;

double determinant(const Matrix3& r) {
  return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
         r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

std::string instance_label(const Inst& inst, std::size_t i) {
  return inst.name.empty() ? "instance " + std::to_string(i + 1) : "instance \"" + inst.name + "\"";
}

// Every instance that places a part gets a placement the kernel can use as it is; the kernel would
// otherwise square a sheared matrix up without a word, or throw on a singular one.
// A STEP assembly places its components rigidly, so an export also refuses a scale.
Result<void> check_placements(const Req& req, bool rigid) {
  for (std::size_t i = 0; i < req.insts.size(); ++i) {
    const Inst& inst = req.insts[i];
    if (inst.part >= req.parts.size()) continue;
    const std::string what = "the placement of " + instance_label(inst, i) + " ";
    if (auto problem = placement_problem(inst.m)) return fail(what + *problem);
    const Matrix3 r{
        {{inst.m[0], inst.m[1], inst.m[2]}, {inst.m[4], inst.m[5], inst.m[6]}, {inst.m[8], inst.m[9], inst.m[10]}}};
    if (rigid && std::abs(std::cbrt(determinant(r)) - 1) > kRotationTolerance)
      return fail(what + "scales the part, which a STEP assembly cannot hold");
  }
  return {};
}

// The bodies of every part, rebuilt in list order; the first unreadable document ends the request.
Result<std::vector<RebuildOutput>> rebuild_assembly_parts(const Req& req) {
  std::vector<RebuildOutput> built;
  built.reserve(req.parts.size());
  for (const Part& part : req.parts) {
    auto doc = document_from_json(part.doc);
    if (!doc) return fail("document error: " + doc.error());
    built.push_back(rebuild_document(*doc, 0));
  }
  return built;
}

// One moved copy of every body of every instance whose part exists, in instance and body order.
Result<std::vector<ShapeHandle>> moved_copies(const Req& req, const std::vector<RebuildOutput>& built) {
  std::vector<ShapeHandle> copies;
  for (const Inst& inst : req.insts) {
    if (inst.part >= built.size()) continue;
    for (const ShapeHandle& body : built[inst.part].bodies) {
      auto moved = transform_shape(body, inst.m);
      if (!moved) return std::move(moved).take_error();
      copies.push_back(std::move(*moved));
    }
  }
  return copies;
}

Result<std::string> export_assembly(const Req& req, const std::vector<RebuildOutput>& built) {
  std::vector<StepPart> parts;
  bool any_body = false;
  for (std::size_t p = 0; p < req.parts.size(); ++p) {
    const Part& part = req.parts[p];
    const std::vector<ShapeHandle>& bodies = built[p].bodies;
    StepPart step;
    step.name = part.name.empty() ? "Part" : part.name;
    for (const ShapeHandle& b : bodies) step.bodies.emplace_back(b);
    step.names = collect_export_names(part.names, bodies.size());
    step.colors = part.colors;
    any_body = any_body || !bodies.empty();
    parts.push_back(std::move(step));
  }
  if (!any_body) return fail("nothing to export");
  if (req.path.empty()) return fail("no STEP file was named to write");
  std::vector<StepInstance> instances;
  for (const Inst& inst : req.insts) {
    const int part = inst.part < req.parts.size() ? static_cast<int>(inst.part) : -1;
    instances.push_back(StepInstance{part, inst.name, inst.m});
  }
  const std::string name = req.name.empty() ? "Assembly" : req.name;
  // an assembly's file holds each part's bodies once, however many times it is placed
  double bytes = 0;
  for (const RebuildOutput& part : built) bytes += shapes_memory(part.bodies);
  const CallAllowance longer = start_export_writing("assembly_request", req.path, bytes);
  hold_step_for_test();
  auto written = write_file_atomically(req.path, kStepWriteFailed, [&](const std::string& file) {
    return write_assembly_step(parts, instances, name, file);
  });
  if (!written) return std::move(written).take_error();
  return std::string("{}");
}

Result<std::string> project_assembly(const Req& req, const std::vector<RebuildOutput>& built) {
  auto copies = moved_copies(req, built);
  if (!copies) return std::move(copies).take_error();
  if (copies->empty()) return fail("the assembly has no bodies");
  auto shape = one_or_compound(*copies);
  if (!shape) return std::move(shape).take_error();
  // Half the display deflection of the placed bodies: drawing curves are finer than the 3D view's.
  const double deflection = display_deflection(bodies_box(*copies)) * 0.5;
  return view_lines_json(collect_projected_views(req.views, *shape, deflection));
}

struct Placed {
  ShapeHandle body;
  std::array<double, 6> box;
};

bool boxes_meet(const std::array<double, 6>& p, const std::array<double, 6>& q) {
  // Written so that a NaN anywhere fails the test.
  return p[3] + kBoxSlack >= q[0] && q[3] + kBoxSlack >= p[0] && p[4] + kBoxSlack >= q[1] && q[4] + kBoxSlack >= p[1] &&
         p[5] + kBoxSlack >= q[2] && q[5] + kBoxSlack >= p[2];
}

Result<std::string> check_interference(const Req& req, const std::vector<RebuildOutput>& built) {
  // Copies and boxes once per instance and body, not per pair.
  std::vector<std::vector<Placed>> lists(req.insts.size());
  for (std::size_t i = 0; i < req.insts.size(); ++i) {
    const Inst& inst = req.insts[i];
    if (inst.part >= built.size()) continue;
    for (const ShapeHandle& body : built[inst.part].bodies) {
      auto props = mass_properties(body);
      if (!props || !(std::abs(props->volume) >= kMinBodyVolume)) continue;
      auto moved = transform_shape(body, inst.m);
      if (!moved) return std::move(moved).take_error();
      auto box = bounding_box(*moved);
      if (!box) continue;
      lists[i].push_back(Placed{std::move(*moved), *box});
    }
  }
  std::string out = "[";
  for (std::size_t i = 0; i < lists.size(); ++i) {
    for (std::size_t j = i + 1; j < lists.size(); ++j) {
      double sum = 0;
      for (const Placed& p : lists[i]) {
        for (const Placed& q : lists[j]) {
          if (!boxes_meet(p.box, q.box)) continue;
          auto common = boolean_shapes(p.body, q.body, BooleanOp::common);
          if (!common) continue;
          if (auto props = mass_properties(*common)) sum += std::abs(props->volume);
        }
      }
      if (!(sum > kMinOverlapVolume)) continue;
      if (out.size() > 1) out += ',';
      out += R"({"a":)" + std::to_string(i) + R"(,"b":)" + std::to_string(j) + R"(,"volume":)";
      append_json_number(out, sum);
      out += "}";
    }
  }
  return out + "]";
}

}  // namespace

std::optional<std::string> placement_problem(const std::array<double, 12>& m) {
  if (!std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); })) return "is not finite";
  if (auto numbers = limits::check_instance_numbers(m); !numbers) return numbers.error();
  const Matrix3 r{{{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}}};
  const double det = determinant(r);
  if (!(std::abs(det) > 1e-12)) return "is singular";
  if (det < 0) return "mirrors the part";
  const double s = std::cbrt(det);
  // (R / s)ᵀ (R / s) must be the identity
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      double d = 0;
      for (int k = 0; k < 3; ++k) d += r[k][a] * r[k][b];
      if (std::abs(d / (s * s) - (a == b ? 1.0 : 0.0)) > kRotationTolerance)
        return "is not a rotation with a uniform scale";
    }
  }
  return std::nullopt;
}

Result<std::string> assembly_request_task(std::string kind, std::string body) {
  auto req = assembly_request_from_json(body);
  if (!req) return fail("bad assembly request: " + req.error());
  if (kind != "export" && kind != "project" && kind != "interference") return fail("unknown assembly request " + kind);
  if (auto placed = check_placements(*req, kind == "export"); !placed) return std::move(placed).take_error();
  if (kind == "export") tell_export_rebuilding("assembly_request", req->path);
  // Dropping the outputs releases every body, on every path below.
  auto built = rebuild_assembly_parts(*req);
  if (!built) return std::move(built).take_error();
  if (kind == "export") return export_assembly(*req, *built);
  if (kind == "project") return project_assembly(*req, *built);
  return check_interference(*req, *built);
}

}  // namespace korvel
