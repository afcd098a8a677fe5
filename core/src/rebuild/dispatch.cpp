// Feature dispatch: one arm per kind; kinds this build does not carry fail alone and the rebuild goes on.
#include <variant>

#include "model/limits.h"
#include "rebuild/arms.h"

namespace korvel {
namespace {

// Every kind has an overload here, so a kind added to the records without an arm fails to compile.
struct Arms {
  const Feature& f;
  RebuildState& s;

  Result<void> operator()(const Sketch& k) { return sketch_arm(f.id, k, s); }
  Result<void> operator()(const Sketch3d& k) { return sketch3d_arm(f.id, k, s); }
  Result<void> operator()(const Extrude& k) { return extrude_arm(f.id, k, s); }
  Result<void> operator()(const Revolve& k) { return revolve_arm(f.id, k, s); }
  Result<void> operator()(const Loft& k) { return loft_arm(f.id, k, s); }
  Result<void> operator()(const Sweep& k) { return sweep_arm(f.id, k, s); }
  Result<void> operator()(const Patch& k) { return patch_arm(f.id, k, s); }
  Result<void> operator()(const Stitch& k) { return stitch_arm(k, s); }
  Result<void> operator()(const Pipe& k) { return pipe_arm(f.id, k, s); }
  Result<void> operator()(const Coil& k) { return coil_arm(f.id, k, s); }
  Result<void> operator()(const Rib& k) { return rib_arm(k, s); }
  Result<void> operator()(const Emboss& k) { return emboss_arm(f.id, k, s); }
  Result<void> operator()(const Derive& k) { return derive_arm(k, s); }
  Result<void> operator()(const Fillet& k) { return fillet_arm(k, s); }
  Result<void> operator()(const Chamfer& k) { return chamfer_arm(k, s); }
  Result<void> operator()(const Shell& k) { return shell_arm(k, s); }
  Result<void> operator()(const Draft& k) { return draft_arm(k, s); }
  Result<void> operator()(const Thread& k) { return thread_arm(k, s); }
  Result<void> operator()(const Split& k) { return split_arm(k, s); }
  Result<void> operator()(const Combine& k) { return combine_arm(k, s); }
  Result<void> operator()(const MoveBody& k) { return move_body_arm(k, s); }
  Result<void> operator()(const Thicken& k) { return thicken_arm(k, s); }
  Result<void> operator()(const DeleteFace& k) { return delete_face_arm(k, s); }
  Result<void> operator()(const Hole& k) { return hole_arm(f.id, k, s); }
  Result<void> operator()(const Mirror& k) { return mirror_arm(k, s); }
  Result<void> operator()(const PatternRect& k) { return pattern_rect_arm(k, s); }
  Result<void> operator()(const PatternCirc& k) { return pattern_circ_arm(k, s); }
  Result<void> operator()(const PatternSketch& k) { return pattern_sketch_arm(k, s); }
  Result<void> operator()(const Import& k) { return import_arm(k, s); }
  Result<void> operator()(const MeshSolid& k) { return mesh_solid_arm(k, s); }
  Result<void> operator()(const Form& k) { return form_arm(f.id, k, s); }
  Result<void> operator()(const SmFace& k) { return sm_face_arm(k, s); }
  Result<void> operator()(const SmFlange& k) { return sm_flange_arm(k, s); }
  Result<void> operator()(const SmContour& k) { return sm_contour_arm(k, s); }
  Result<void> operator()(const SmLoft& k) { return sm_loft_arm(k, s); }
  Result<void> operator()(const SmCut& k) { return sm_cut_arm(k, s); }
  // Work features carry geometry the page computes; the driver re-finds their references.
  Result<void> operator()(const WorkPlane&) { return {}; }
  Result<void> operator()(const WorkAxis&) { return {}; }
  Result<void> operator()(const WorkPoint&) { return {}; }
  Result<void> operator()(const Ucs&) { return {}; }
};

}  // namespace

Result<void> rebuild_feature(const Feature& feature, RebuildState& state) {
  // Numbers past the model's reach make OpenCASCADE crash or run for ever: they stop here, with a text.
  if (auto numbers = limits::check_feature_numbers(feature.kind); !numbers) return numbers;
  return std::visit(Arms{feature, state}, feature.kind);
}

}  // namespace korvel
