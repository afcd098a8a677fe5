// The shell's walls held against the body before a result is taken.
#pragma once

#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "kernel/measure/shape_volume.h"
#include "kernel/naming/naming.h"
#include "kernel/offset/wall_check.h"
#include "kernel/offset/wall_reach.h"
#include "kernel/offset/wall_samples.h"
#include "kernel/runtime/error_text.h"

namespace korvel::kernel {

inline constexpr const char* kShellFailed =
    "shell failed - the faces could not be offset (try another wall thickness, or fewer faces to remove)";

// The shell's walls held against the body before a result is taken: a wall that reaches across the body to
// another wall or to an open face makes the offset builder turn out bodies that are wrong, open or hollowed
// without a word, so every result must match the wall's material built without it: its volume where the faces are
// of kinds whose slabs can be built, else the wall itself, checked at points of every face both ways.
class WallCheck {
 public:
  WallCheck(const NamedInput& body, const TopTools_ListOfShape& removed, double wall, double v0)
      : body_(body), removed_(removed), wall_(wall), v0_(v0) {}

  // False, with the refusal's text set, when no result can be right: the wall sits where the cavity has no
  // width, fills the body, or meets itself where nothing can confirm the result.
  bool open_to_try() {
    // An outer wall is all new material and reaches nothing of the body.
    if (wall_ < 0) return true;
    meeting_ = meeting_walls(body_.shape, removed_, wall_);
    if (wall_at_limit(meeting_, wall_)) return refuse();
    // Walls that come nowhere near each other cannot meet: each result is checked at points alone.
    if (meeting_.width == 0 && !walls_may_meet(body_.shape, removed_, wall_)) return true;
    pieces();
    if (pieces_) expected_ = wall_material_volume(body_.shape, *pieces_);
    if (expected_) carried_ = carried_wall_volume(body_.shape, removed_, wall_);
    if (expected_ && *expected_ >= v0_ * (1 - 1e-9)) return refuse();
    if (!expected_ && meeting_.width > 0) return refuse();
    return true;
  }

  // Whether a candidate holds the wall's material. A skin offset face by face holds the volume its faces sweep
  // along their normals.
  bool confirms(const TopoDS_Shape& r, bool face_by_face = false) {
    if (r.IsNull()) return false;
    if (expected_) {
      const double v = shape_volume(r);
      // A wall slanted to an open face is carried on to it, past where its own piece stops.
      if (volumes_agree(v, *expected_, v0_) ||
          (v > *expected_ && volumes_agree(v, std::min(v, *expected_ + carried_), v0_)))
        return true;
      disagreed_ = true;
      return false;
    }
    if (face_by_face) {
      const std::optional<double> swept = swept_wall_volume(body_.shape, removed_, wall_);
      if (swept && std::abs(shape_volume(r) - *swept) > kSweptAgreement * *swept) {
        disagreed_ = true;
        return false;
      }
    }
    if (wall_holds(body_.shape, removed_, r, wall_, /*keeps_skin=*/true)) return true;
    unconfirmed_ = true;
    return false;
  }

  std::string refusal() const {
    const std::string wall = number_text(wall_);
    if (meeting_.width > 0)
      return "shell failed - a wall of " + wall + " mm closes the " + number_text(meeting_.width) + " mm " +
             (meeting_.open_side ? "deep" : "wide") + " cavity (use a wall thinner than " +
             number_text(meeting_.limit) + " mm)";
    if (expected_ && *expected_ >= v0_ * (1 - 1e-9))
      return "shell failed - a wall of " + wall + " mm fills the whole body (use a thinner wall)";
    if (disagreed_)
      return "shell failed - a wall of " + wall +
             " mm meets itself across the body, and no sound shell could be built with it (use a thinner wall)";
    if (unconfirmed_)
      return "shell failed - no shell with a wall of " + wall +
             " mm could be confirmed sound (try another wall "
             "thickness)";
    return kShellFailed;
  }

 private:
  // Relative. The volume the faces sweep adds up each patch's sweep alone; a form's patches meet smoothly only to
  // within a small angle, and the skin offset face by face closes the seams between their offsets, so the two
  // differ by some thousandths. Enough to tell a wrong body, the points below tell the rest.
  static constexpr double kSweptAgreement = 1e-2;

  bool refuse() {
    set_last_error(refusal());
    return false;
  }

  const std::optional<WallPieces>& pieces() {
    if (!pieces_tried_) {
      pieces_tried_ = true;
      pieces_ = wall_pieces(body_.shape, body_, removed_, wall_);
    }
    return pieces_;
  }

  const NamedInput& body_;
  const TopTools_ListOfShape& removed_;
  double wall_, v0_;
  WallMeeting meeting_;
  bool pieces_tried_ = false;
  std::optional<WallPieces> pieces_;
  std::optional<double> expected_;
  double carried_ = 0;
  bool disagreed_ = false;
  bool unconfirmed_ = false;
};

}  // namespace korvel::kernel
