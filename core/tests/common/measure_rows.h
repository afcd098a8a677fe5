// The bodies of the measure table, lofts, thickened patches and shelled lofts made straight in OpenCASCADE: shared by
// the table's test and the program that writes them as STEP for another program to measure.
#pragma once

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <vector>

namespace korvel::testing::measure_rows {

inline TopoDS_Wire square(double x, double y, double z, double side, double turn = 0) {
  BRepBuilderAPI_MakePolygon p;
  for (int k = 0; k < 4; ++k) {
    const double a = turn + std::numbers::pi / 2 * k + std::numbers::pi / 4;
    p.Add(gp_Pnt(x + side / std::sqrt(2.0) * std::cos(a), y + side / std::sqrt(2.0) * std::sin(a), z));
  }
  p.Close();
  return p.Wire();
}

inline TopoDS_Wire circle(double z, double r, double x = 0) {
  const gp_Circ c(gp_Ax2(gp_Pnt(x, 0, z), gp_Dir(0, 0, 1)), r);
  return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(c).Edge()).Wire();
}

inline TopoDS_Shape loft(const std::vector<TopoDS_Wire>& sections, bool ruled = false) {
  BRepOffsetAPI_ThruSections l(Standard_True, ruled ? Standard_True : Standard_False, 1e-6);
  l.CheckCompatibility(Standard_True);
  for (const TopoDS_Wire& w : sections) l.AddWire(w);
  l.Build();
  return l.Shape();
}

// A bicubic patch over [0, 40] x [0, 30] with a bump of the given height, three spans a side.
inline TopoDS_Face bumped_patch(double height) {
  TColgp_Array2OfPnt poles(1, 6, 1, 6);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) {
      const double x = 40.0 * (i - 1) / 5, y = 30.0 * (j - 1) / 5;
      const double bump = (i > 1 && i < 6 && j > 1 && j < 6) ? height * (1 + 0.3 * ((i + j) % 3)) : 0;
      poles(i, j) = gp_Pnt(x, y, bump);
    }
  TColStd_Array1OfReal knots(1, 4);
  TColStd_Array1OfInteger mults(1, 4);
  for (int k = 1; k <= 4; ++k) knots(k) = k - 1, mults(k) = (k == 1 || k == 4) ? 4 : 1;
  Handle(Geom_BSplineSurface) s = new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
  return BRepBuilderAPI_MakeFace(s, 1e-7).Face();
}

inline TopoDS_Shape thick(const TopoDS_Shape& s, double by) {
  BRepOffsetAPI_MakeThickSolid t;
  t.MakeThickSolidBySimple(s, by);
  t.Build();
  return t.Shape();
}

inline TopoDS_Shape shelled(const TopoDS_Shape& s, double top_z, double wall) {
  TopTools_ListOfShape open;
  for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next()) {
    GProp_GProps g;
    BRepGProp::SurfaceProperties(ex.Current(), g);
    if (std::abs(g.CentreOfMass().Z() - top_z) < 1e-6) open.Append(ex.Current());
  }
  BRepOffsetAPI_MakeThickSolid t;
  t.MakeThickSolidByJoin(s, open, -wall, 1e-4, BRepOffset_Skin, Standard_False, Standard_False, GeomAbs_Arc);
  t.Build();
  return t.Shape();
}

struct MeasureRow {
  const char* label;
  std::function<TopoDS_Shape()> make;
  // Where known, the volume another program integrated from the exported body: held besides the fine integral,
  // which takes whole patches as the measures do.
  double volume = 0;
};

inline void PrintTo(const MeasureRow& r, std::ostream* os) { *os << r.label; }

inline std::vector<MeasureRow> all() {
  return {MeasureRow{"LoftShearedNearCrossing",
                     [] {
                       return loft({square(10, 10, 0, 20), square(29, 10, 10, 20)});
                     }},
          MeasureRow{"LoftShearedFar",
                     [] {
                       return loft({square(0, 0, 0, 20), square(40, 0, 5, 20)});
                     }},
          MeasureRow{"LoftBulging",
                     [] {
                       return loft({circle(0, 10), circle(20, 30), circle(40, 10)});
                     }},
          MeasureRow{"LoftOfFourCircles",
                     [] {
                       return loft({circle(0, 20), circle(30, 28), circle(60, 16), circle(90, 22)});
                     }},
          MeasureRow{"LoftTwisted",
                     [] {
                       return loft({square(0, 0, 0, 30), square(0, 0, 25, 30, 0.7)});
                     }},
          MeasureRow{"LoftShrinkingFiveSections",
                     [] {
                       return loft({square(0, 0, 0, 40), square(3, 0, 10, 30), square(-2, 1, 20, 35),
                                    square(0, 4, 30, 15), square(0, 0, 40, 25)});
                     }},
          MeasureRow{"LoftRuledSheared",
                     [] {
                       return loft({circle(0, 10), circle(15, 6, 14)}, true);
                     }},
          MeasureRow{"ThickenedPatch", [] { return thick(bumped_patch(8), 2); }},
          MeasureRow{"ThickenedPatchOutwards", [] { return thick(bumped_patch(12), -3); }},
          MeasureRow{"LoftOfFourCirclesShelled",
                     [] {
                       return shelled(loft({circle(0, 20), circle(30, 28), circle(60, 16), circle(90, 22)}), 90, 2);
                     }},
          // The outward wall's side ends where it meets the open top's plane, some thousandths of a millimetre off
          // its patch's side: taken for the whole patch, the volume came out 1.6e-4 low (14,946.708).
          MeasureRow{"LoftOfFourCirclesShelledOutwardsRimCutOffItsSide",
                     [] {
                       return shelled(loft({circle(0, 20), circle(30, 28), circle(60, 16), circle(90, 22)}), 90, -1);
                     },
                     14949.098}};
}

}  // namespace korvel::testing::measure_rows
