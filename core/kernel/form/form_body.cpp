// Freeform patch grids made into B-spline faces and sewn into the form's body.
#include "kernel/occt_form.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Solid.hxx>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/form/form_knots.h"
#include "kernel/form/form_mesh.h"
#include "kernel/form/form_shell.h"
#include "kernel/form/form_surface.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"
#include "kernel/runtime/time_limit.h"
#include "kernel/stitch/sewing.h"

using namespace korvel::kernel;

namespace {

// A closed form whose volume is below this share of its size cubed encloses nothing: rounding alone
// leaves more on a flattened one than on any solid worth the name.
constexpr double kNoVolume = 1e-10;

// Six times the signed volume enclosed by the faces' control nets, seen from `centre`, and the sum of the
// sizes of its terms. A patch lies close to its net, so the sign is the solid's own wherever the net
// encloses a volume worth the name; NaN when a face is not a patch surface.
double control_net_volume(const TopoDS_Shape& solid, const gp_XYZ& centre, double& terms) {
  double sum = 0;
  terms = 0;
  for (TopExp_Explorer ex(solid, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    Handle(Geom_BSplineSurface) s = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(face));
    if (s.IsNull()) return std::numeric_limits<double>::quiet_NaN();
    const TColgp_Array2OfPnt& p = s->Poles();
    const double sign = face.Orientation() == TopAbs_REVERSED ? -1 : 1;
    for (int i = p.LowerRow(); i < p.UpperRow(); ++i)
      for (int j = p.LowerCol(); j < p.UpperCol(); ++j) {
        const gp_XYZ a = p(i, j).XYZ() - centre, b = p(i + 1, j).XYZ() - centre;
        const gp_XYZ c = p(i + 1, j + 1).XYZ() - centre, d = p(i, j + 1).XYZ() - centre;
        const double first = a.Dot(b.Crossed(c)), second = a.Dot(c.Crossed(d));
        sum += sign * (first + second);
        terms += std::abs(first) + std::abs(second);
      }
  }
  return sum;
}

// The solid of a sewn closed form shell, turned outwards; `hollow` is set when it encloses no volume
// (a flattened cage, or two faces on the same corners): such a body would show nothing at all. Sewing
// keeps the faces' orientation from the cage's winding, so the shell needs no healing; the net's volume
// tells inwards from outwards far more cheaply than integrating over the patches, which is left for nets
// that enclose almost nothing. `size` is the diagonal of the poles' box.
TopoDS_Shape outward_form_solid(const TopoDS_Shell& shell, double size, bool& hollow) {
  BRepBuilderAPI_MakeSolid make(shell);
  if (!make.IsDone()) return {};
  TopoDS_Shape solid = make.Solid();
  gp_XYZ centre(0, 0, 0);
  int count = 0;
  for (TopExp_Explorer ex(solid, TopAbs_VERTEX); ex.More(); ex.Next(), ++count)
    centre += BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).XYZ();
  if (count > 0) centre /= count;
  double terms = 0;
  double volume = control_net_volume(solid, centre, terms);
  if (!(std::abs(volume) > 1e-3 * terms)) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(solid, props);
    volume = props.Mass();
    if (!(std::abs(volume) > kNoVolume * size * size * size)) hollow = true;
  }
  if (volume < 0) solid.Reverse();
  return solid;
}

// The form's faces named after the cage patch each grid was started from, found by the grid's surface, which
// the face keeps whether the grids were joined or sewn.
Names form_face_names(const TopoDS_Shape& body, const std::vector<FormGridBorder>& grids, const int* origins) {
  std::unordered_map<const Geom_Surface*, int> grid_of;
  for (std::size_t g = 0; g < grids.size(); ++g) grid_of.emplace(grids[g].surface.get(), static_cast<int>(g));
  auto names = std::make_shared<NameMap>();
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) {
    TopLoc_Location where;
    const auto it = grid_of.find(BRep_Tool::Surface(TopoDS::Face(ex.Current()), where).get());
    if (it == grid_of.end() || names->map.IsBound(ex.Current())) continue;
    const int origin = origins != nullptr ? origins[it->second] : it->second;
    names->map.Bind(ex.Current(), korvel::name_of::form_patch(naming_feature(), static_cast<std::size_t>(origin)));
  }
  return names;
}

// Each grid's surface with the poles and flags it was made of, read from the entry's arrays.
std::vector<FormGridPatches> grid_patches(const std::vector<FormGridBorder>& grids, const int* dims,
                                          const double* poles, const std::uint8_t* flags) {
  std::vector<FormGridPatches> out(grids.size());
  std::size_t pole_at = 0, flag_at = 0;
  for (std::size_t g = 0; g < grids.size(); ++g) {
    const int u = dims[2 * g], v = dims[2 * g + 1];
    out[g] = {grids[g].surface.get(), u, v, poles + 3 * pole_at, flags + flag_at};
    pole_at += static_cast<std::size_t>((3 * u + 1) * (3 * v + 1));
    flag_at += static_cast<std::size_t>(2 * (u + v));
  }
  return out;
}

}  // namespace

extern "C" int occt_form(int npatches, const int* dims, const double* poles, const std::uint8_t* flags,
                         const int* origins, double tolerance) {
  return guarded(0, [&] {
    if (npatches < 1) {
      set_last_error("form has no faces");
      return 0;
    }
    if (dims == nullptr || poles == nullptr || flags == nullptr || !(tolerance > 0) || !std::isfinite(tolerance)) {
      set_last_error("invalid form input");
      return 0;
    }
    // The spans are checked first, so no read below runs past what the caller could have passed.
    constexpr int kMaxSpans = 1 << 14;
    for (int p = 0; p < npatches; ++p) {
      const int u = dims[2 * p], v = dims[2 * p + 1];
      if (u < 1 || v < 1 || u > kMaxSpans || v > kMaxSpans) {
        set_last_error("form patch has an invalid number of spans");
        return 0;
      }
    }
    std::vector<FormGridBorder> grids(static_cast<std::size_t>(npatches));
    std::size_t pole_at = 0, flag_at = 0;
    Bnd_Box poles_box;
    for (int p = 0; p < npatches; ++p) {
      if (thread_break_requested()) return 0;
      const int u = dims[2 * p], v = dims[2 * p + 1];
      std::vector<std::uint8_t> sharp(flags + flag_at, flags + flag_at + 2 * (u + v));
      flag_at += sharp.size();
      const double* grid = poles + 3 * pole_at;
      pole_at += static_cast<std::size_t>(3 * u + 1) * static_cast<std::size_t>(3 * v + 1);
      // The corners of the grid are enough for the size of the form.
      FormGridBorder& border = grids[static_cast<std::size_t>(p)];
      border.u = u, border.v = v, border.poles = grid;
      for (int i : {0, 3 * u})
        for (int j : {0, 3 * v}) poles_box.Add(border.pole(i, j));
      CubicGrid smooth = smooth_form_grid(grid, u, v, tolerance);
      Handle(FormPatchSurface) surface = new FormPatchSurface(smooth.poles, smooth.uknots, smooth.vknots, smooth.umults,
                                                              smooth.vmults, FormSurfaceInfo{u, v, sharp});
      // Entered before its face is made: a patch whose face fails stays known.
      register_form_surface(surface, u, v, std::move(sharp));
      border.surface = surface;
    }
    const double size = poles_box.IsVoid() ? 0 : std::sqrt(poles_box.SquareExtent());
    bool hollow = false;
    const SolidOfShell solid_of = [&](const TopoDS_Shell& shell) { return outward_form_solid(shell, size, hollow); };
    int body = 0;
    bool joined_plainly = false;
    FormJoinedEdges edges;
    if (TopoDS_Shape joined = join_form_grids(grids, tolerance, FormThreads::all, &edges); !joined.IsNull()) {
      body = register_pieces(joined, solid_of);
      joined_plainly = true;
    } else {
      if (operation_overran()) return 0;
      // Grids that do not join by their spans alone (spans of no length, neighbours wound against
      // each other) are sewn, which finds what lies together by distance.
      BRepBuilderAPI_Sewing sewing(tolerance);
      for (const FormGridBorder& g : grids) {
        BRepBuilderAPI_MakeFace face(g.surface, 1e-7);
        if (!face.IsDone()) {
          set_last_error("form face could not be built");
          return 0;
        }
        sewing.Add(face.Face());
      }
      body = sew_and_register(sewing, solid_of);
    }
    if (body != 0 && hollow) {
      registry_erase(body);
      set_last_error("form has no volume");
      return 0;
    }
    if (TopoDS_Shape made; body != 0 && registry_get(body, made)) {
      registry_set_names(body, form_face_names(made, grids, origins));
      if (joined_plainly)
        registry_set_known(body, form_known_mesh(made, grid_patches(grids, dims, poles, flags), &edges));
    }
    return body;
  });
}
