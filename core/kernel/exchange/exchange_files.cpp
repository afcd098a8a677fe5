// Exchange files through OpenCASCADE's translators: STEP and IGES from an XCAF document, STL, STEP import.
#include "kernel/occt_exchange.h"

#include <BRep_Tool.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Reader.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <ShapeCustom.hxx>
#include <ShapeFix_Shape.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StlAPI_Writer.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TDF_Label.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/base/tolerances.h"
#include "kernel/exchange/exchange_lock.h"
#include "kernel/mesh/mesh_lock.h"
#include "kernel/mesh/topology_copy.h"
#include "kernel/naming/names.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/runtime/guard.h"

using namespace korvel::kernel;

namespace {

constexpr int kSchemaAP214IS = 4;

// Cuts a joined text at every line feed; a null or empty text is one empty name.
std::vector<std::string> split_lines(const char* joined) {
  std::vector<std::string> out(1);
  for (const char* c = joined != nullptr ? joined : ""; *c != '\0'; ++c) {
    if (*c == '\n') {
      out.emplace_back();
    } else {
      out.back().push_back(*c);
    }
  }
  return out;
}

std::string name_at(const std::vector<std::string>& names, std::size_t i) { return i < names.size() ? names[i] : ""; }

void set_label_name(const TDF_Label& label, const std::string& name) {
  if (!name.empty()) TDataStd_Name::Set(label, TCollection_ExtendedString(name.c_str(), Standard_True));
}

// OpenCASCADE refuses components outside 0..1, which would sink the whole export for one odd colour.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

void set_label_color(const Handle(XCAFDoc_ColorTool)& tool, const double* colors, const TDF_Label& label,
                     std::size_t i) {
  if (colors == nullptr) return;
  const double* c = colors + 3 * i;
  if (!(c[0] >= 0)) return;  // negative or not a number: no colour
  tool->SetColor(label, Quantity_Color(unit(c[0]), unit(c[1]), unit(c[2]), Quantity_TOC_sRGB), XCAFDoc_ColorSurf);
}

// An XCAF document of the process's application, closed again when the scope ends.
struct XcafDocument {
  Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) doc;
  Handle(XCAFDoc_ShapeTool) shapes;
  Handle(XCAFDoc_ColorTool) colors;

  XcafDocument() {
    app->NewDocument(TCollection_ExtendedString("MDTV-XCAF"), doc);
    shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    colors = XCAFDoc_DocumentTool::ColorTool(doc->Main());
  }
  ~XcafDocument() {
    if (!doc.IsNull() && doc->IsOpened()) app->Close(doc);
  }
  XcafDocument(const XcafDocument&) = delete;
  XcafDocument& operator=(const XcafDocument&) = delete;
};

// One part label holding the bodies: the body itself when there is one (coloured with colour
// first), else a compound whose sub-shapes carry the names and colours from index first on.
TDF_Label add_part(XcafDocument& x, const std::vector<TopoDS_Shape>& bodies, std::size_t first,
                   const std::vector<std::string>& names, const double* colors, const std::string& part_name) {
  TopoDS_Shape part;
  if (bodies.size() == 1) {
    part = bodies[0];
  } else {
    TopoDS_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& b : bodies) builder.Add(compound, b);
    part = compound;
  }
  TDF_Label label = x.shapes->AddShape(part, /*makeAssembly=*/Standard_False, /*makePrepare=*/Standard_True);
  set_label_name(label, part_name);
  if (bodies.size() == 1) {
    set_label_color(x.colors, colors, label, first);
    return label;
  }
  std::size_t j = 0;
  for (TopoDS_Iterator it(part); it.More() && j < bodies.size(); it.Next(), ++j) {
    TDF_Label sub = x.shapes->AddSubShape(label, it.Value());
    if (sub.IsNull()) continue;
    set_label_name(sub, name_at(names, first + j));
    set_label_color(x.colors, colors, sub, first + j);
  }
  return label;
}

bool write_step(ExchangeSession& session, const XcafDocument& x, const char* product, const char* path) {
  // The writer reads these when it creates its model, so they are set before it exists.
  session.set("write.step.schema", kSchemaAP214IS);
  session.set("write.step.unit", "MM");
  session.set("write.step.product.name", product);
  session.set("write.stepcaf.subshapes.name", 1);
  STEPCAFControl_Writer writer;
  writer.SetColorMode(Standard_True);
  writer.SetNameMode(Standard_True);
  if (writer.Transfer(x.doc, STEPControl_AsIs) && writer.Write(path) == IFSelect_RetDone) return true;
  set_last_error("could not write the STEP file");
  return false;
}

bool write_iges(ExchangeSession& session, const XcafDocument& x, const char* path) {
  session.set("write.iges.unit", "MM");
  session.set("write.iges.brep.mode", 1);
  IGESCAFControl_Writer writer;
  writer.SetColorMode(Standard_True);
  writer.SetNameMode(Standard_True);
  if (writer.Transfer(x.doc) && writer.Write(path)) return true;
  set_last_error("could not write the IGES file");
  return false;
}

// Looks up count handles in order; false (text set) at the first unknown one.
bool has_surface_of_revolution(const TopoDS_Shape& body) {
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) {
    Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(ex.Current()));
    if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) surface = trimmed->BasisSurface();
    if (surface->IsKind(STANDARD_TYPE(Geom_SurfaceOfRevolution))) return true;
  }
  return false;
}

// A face on a surface of revolution that closes at a pole on its axis (the rounded elbow of a pipe)
// loses its degenerate edges in the file and reads back as the other part of the revolution, so such
// surfaces are written as B-splines, whose domain the file states outright.
TopoDS_Shape exchange_form(const TopoDS_Shape& body) {
  if (!has_surface_of_revolution(body)) return body;
  return ShapeCustom::ConvertToBSpline(body, /*extrMode=*/false, /*revolMode=*/true, /*offsetMode=*/false);
}

bool lookup_all(int count, const int* ids, std::vector<TopoDS_Shape>& out) {
  out.resize(count);
  for (int i = 0; i < count; ++i) {
    if (!registry_get(ids[i], out[i])) return false;
    out[i] = exchange_form(out[i]);
  }
  return true;
}

}  // namespace

extern "C" int occt_export_parts(int count, const int* shapes, const char* names, const double* colors,
                                 const char* part_name, int iges, const char* path) {
  return guarded(0, [&] {
    if (count < 1) {
      set_last_error("nothing to export");
      return 0;
    }
    const std::vector<std::string> body_names = split_lines(names);
    std::vector<TopoDS_Shape> bodies;
    if (!lookup_all(count, shapes, bodies)) return 0;
    const char* product = part_name != nullptr ? part_name : "Part";

    ExchangeSession session;
    session.set_auto_naming(false);
    XcafDocument x;
    add_part(x, bodies, 0, body_names, colors, product);
    return (iges != 0 ? write_iges(session, x, path) : write_step(session, x, product, path)) ? 1 : 0;
  });
}

extern "C" int occt_export_stl(int shape, const char* path, double linear_deflection) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    ExchangeSession session;
    // Meshed on a copy of its own topology, as the display mesh is: the body's faces are shared with kept
    // rebuild states and other handles, and a mesh left on them would come along with every later copy.
    const TopoDS_Shape own = copy_topology(s);
    if (own.IsNull()) return 0;
    std::lock_guard mesh_lock(mesh_mutex());
    if (!mesh_shape(own, linear_deflection, /*angular=*/korvel::tolerance::kStlAngular)) return 0;
    StlAPI_Writer writer;
    writer.ASCIIMode() = Standard_False;
    if (writer.Write(own, path)) return 1;
    set_last_error("could not write STL file");
    return 0;
  });
}

namespace {

// The names the file gives the faces of what it held, carried over the repairs to the faces of `fixed`: only a
// name that one face alone carries, since a name two faces share (or every face's empty one) tells no face
// apart. Null when no face has such a name.
Names step_face_names(STEPControl_Reader& reader, const TopoDS_Shape& read, ShapeFix_Shape& fix,
                      const TopoDS_Shape& fixed) {
  const Handle(XSControl_TransferReader) transfer = reader.WS()->TransferReader();
  if (transfer.IsNull()) return nullptr;
  TopTools_IndexedMapOfShape faces, kept;
  TopExp::MapShapes(read, TopAbs_FACE, faces);
  TopExp::MapShapes(fixed, TopAbs_FACE, kept);
  std::map<std::string, std::vector<TopoDS_Shape>> by_name;
  for (int i = 1; i <= faces.Extent(); ++i) {
    const auto item =
        Handle(StepRepr_RepresentationItem)::DownCast(transfer->EntityFromShapeResult(faces(i), /*mode=*/1));
    if (item.IsNull() || item->Name().IsNull()) continue;
    const std::string name = item->Name()->ToCString();
    if (name.empty()) continue;
    // a face the repairs replaced by one face is still that face; one they split or removed has no name
    const TopoDS_Shape now = fix.Context().IsNull() ? faces(i) : fix.Context()->Apply(faces(i));
    if (now.IsNull() || now.ShapeType() != TopAbs_FACE || !kept.Contains(now)) continue;
    by_name[name].push_back(now);
  }
  auto out = std::make_shared<NameMap>();
  for (const auto& [name, list] : by_name)
    if (list.size() == 1) out->map.Bind(list.front(), korvel::name_of::file_face(name));
  return out->map.IsEmpty() ? nullptr : out;
}

}  // namespace

extern "C" int occt_import_step(const char* path) {
  return guarded(0, [&] {
    ExchangeSession session;
    STEPControl_Reader reader;
    // the reader tells no reason of its own
    if (reader.ReadFile(path != nullptr ? path : "") != IFSelect_RetDone) {
      set_last_error("not a STEP file, or a damaged one");
      return 0;
    }
    reader.TransferRoots();
    TopoDS_Shape shape = reader.OneShape();
    // A file of curves, points or product data alone brings no body: told as what the file holds.
    if (shape.IsNull() || !TopExp_Explorer(shape, TopAbs_FACE).More()) {
      set_last_error("no solid or surface in it to import");
      return 0;
    }
    ShapeFix_Shape fix(shape);
    fix.Perform();
    return registry_put(fix.Shape(), step_face_names(reader, shape, fix, fix.Shape()));
  });
}

extern "C" int occt_export_step_assembly(int nparts, const int* bodies_per_part, const int* body_shapes,
                                         const char* body_names, const double* body_colors, const char* part_names,
                                         int ninst, const int* inst_part, const char* inst_names,
                                         const double* inst_matrices, const char* assembly_name, const char* path) {
  return guarded(0, [&] {
    const std::vector<std::string> bnames = split_lines(body_names);
    const std::vector<std::string> pnames = split_lines(part_names);
    const std::vector<std::string> inames = split_lines(inst_names);
    if (nparts < 1 || ninst < 1) {
      set_last_error("nothing to export");
      return 0;
    }
    ExchangeSession session;
    session.set_auto_naming(false);
    XcafDocument x;

    std::vector<TDF_Label> parts;  // a null label stands for a part without bodies
    std::size_t g = 0;
    for (int j = 0; j < nparts; ++j) {
      const int n = std::max(bodies_per_part[j], 0);
      std::vector<TopoDS_Shape> bodies;
      if (!lookup_all(n, body_shapes + g, bodies)) return 0;
      if (n == 0) {
        parts.emplace_back();
        continue;
      }
      const std::string name = static_cast<std::size_t>(j) < pnames.size() ? pnames[j] : "Part";
      parts.push_back(add_part(x, bodies, g, bnames, body_colors, name));
      g += n;
    }

    const char* product = assembly_name != nullptr ? assembly_name : "Assembly";
    TDF_Label assembly = x.shapes->NewShape();
    set_label_name(assembly, product);
    for (int j = 0; j < ninst; ++j) {
      const int p = inst_part[j];
      if (p < 0 || p >= static_cast<int>(parts.size()) || parts[p].IsNull()) continue;
      const double* m = inst_matrices + 12 * j;
      gp_Trsf t;
      t.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
      TDF_Label component = x.shapes->AddComponent(assembly, parts[p], TopLoc_Location(t));
      if (!component.IsNull()) set_label_name(component, name_at(inames, j));
    }
    x.shapes->UpdateAssemblies();
    return write_step(session, x, product, path) ? 1 : 0;
  });
}
