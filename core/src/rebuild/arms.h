// The per-kind arms of the feature dispatch.
#pragma once

#include <string>

#include "common/result.h"
#include "model/document.h"
#include "rebuild/state.h"

namespace korvel {

// Evaluates one feature against the running state: success, or the feature's error text.
// What an arm changed before it failed stays for the features after it.
Result<void> rebuild_feature(const Feature& feature, RebuildState& state);

Result<void> sketch_arm(const std::string& id, const Sketch& sketch, RebuildState& state);
Result<void> sketch3d_arm(const std::string& id, const Sketch3d& sketch, RebuildState& state);
Result<void> extrude_arm(const std::string& id, const Extrude& f, RebuildState& state);
Result<void> revolve_arm(const std::string& id, const Revolve& f, RebuildState& state);
Result<void> loft_arm(const std::string& id, const Loft& f, RebuildState& state);
Result<void> sweep_arm(const std::string& id, const Sweep& f, RebuildState& state);
Result<void> patch_arm(const std::string& id, const Patch& f, RebuildState& state);
Result<void> stitch_arm(const Stitch& f, RebuildState& state);
Result<void> pipe_arm(const std::string& id, const Pipe& f, RebuildState& state);
Result<void> coil_arm(const std::string& id, const Coil& f, RebuildState& state);
Result<void> rib_arm(const Rib& f, RebuildState& state);
Result<void> emboss_arm(const std::string& id, const Emboss& f, RebuildState& state);
Result<void> thread_arm(const Thread& f, RebuildState& state);
// Each picked body is handled once with all its picks, in ascending body order.
Result<void> fillet_arm(const Fillet& f, RebuildState& state);
Result<void> chamfer_arm(const Chamfer& f, RebuildState& state);
Result<void> shell_arm(const Shell& f, RebuildState& state);
Result<void> draft_arm(const Draft& f, RebuildState& state);
Result<void> delete_face_arm(const DeleteFace& f, RebuildState& state);
Result<void> thicken_arm(const Thicken& f, RebuildState& state);
Result<void> split_arm(const Split& f, RebuildState& state);
Result<void> combine_arm(const Combine& f, RebuildState& state);
Result<void> move_body_arm(const MoveBody& f, RebuildState& state);
Result<void> hole_arm(const std::string& id, const Hole& f, RebuildState& state);
Result<void> derive_arm(const Derive& f, RebuildState& state);
Result<void> import_arm(const Import& f, RebuildState& state);
Result<void> mesh_solid_arm(const MeshSolid& f, RebuildState& state);
// A form always adds a new last body.
Result<void> form_arm(const std::string& id, const Form& f, RebuildState& state);
Result<void> mirror_arm(const Mirror& f, RebuildState& state);
Result<void> pattern_rect_arm(const PatternRect& f, RebuildState& state);
Result<void> pattern_circ_arm(const PatternCirc& f, RebuildState& state);
Result<void> pattern_sketch_arm(const PatternSketch& f, RebuildState& state);
// The sheet-metal arms add pieces to the sheet and rebuild the sheet body in its place; one that
// fails takes its pieces back.
Result<void> sm_face_arm(const SmFace& f, RebuildState& state);
Result<void> sm_flange_arm(const SmFlange& f, RebuildState& state);
Result<void> sm_contour_arm(const SmContour& f, RebuildState& state);
Result<void> sm_loft_arm(const SmLoft& f, RebuildState& state);
Result<void> sm_cut_arm(const SmCut& f, RebuildState& state);

}  // namespace korvel
