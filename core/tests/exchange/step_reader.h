// Reads an exchange file back through XCAF for the tests: names, colours, components and placements.
#pragma once

#include <IGESCAFControl_Reader.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/exchange/exchange_lock.h"

namespace korvel::testing {

// Loads a STEP or IGES file into a fresh XCAF document and copies what it finds into plain
// structs, so that a test can compare them without holding OCCT labels. read_exchange_tree walks
// the document and passes labels to label_info, then closes it. file_text skips XCAF and gives the
// raw bytes.
struct LabelInfo {
  std::string name;
  std::optional<std::array<double, 3>> color;  // sRGB
  gp_Trsf placement;                           // components only
  std::string part;                            // components only: the name of the part they place
};

// When reading or transfer fails, read stays false and the lists stay empty.
struct ExchangeTree {
  bool read = false;
  std::vector<LabelInfo> roots;        // free shapes
  std::vector<LabelInfo> subs;         // named or coloured sub-shapes of the parts
  std::vector<LabelInfo> components;   // placed instances of assemblies
  int parts = 0;                       // distinct part labels that are not assemblies
  std::vector<LabelInfo> part_labels;  // those part labels, with their names and colours
};

inline LabelInfo label_info(const TDF_Label& label, const Handle(XCAFDoc_ColorTool)& colors) {
  LabelInfo info;
  Handle(TDataStd_Name) name;
  if (label.FindAttribute(TDataStd_Name::GetID(), name)) {
    // Characters outside ASCII come back as '?', so such names cannot be compared exactly.
    TCollection_AsciiString ascii(name->Get(), '?');
    info.name = ascii.ToCString();
  }
  Quantity_Color c;
  // The surface colour wins; the generic one is asked for only when there is none.
  if (colors->GetColor(label, XCAFDoc_ColorSurf, c) || colors->GetColor(label, XCAFDoc_ColorGen, c)) {
    double r, g, b;
    // Quantity_Color holds linear values: without this conversion an sRGB 0.2 would read as about
    // 0.033.
    c.Values(r, g, b, Quantity_TOC_sRGB);
    info.color = std::array<double, 3>{r, g, b};
  }
  return info;
}

// iges false reads STEP.
inline ExchangeTree read_exchange_tree(const std::string& path, bool iges = false) {
  ExchangeTree tree;
  kernel::ExchangeSession session;
  // OCCT leaves sub-shape names unread by default, so this must be set before the reader runs.
  session.set("read.stepcaf.subshapes.name", 1);
  Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) doc;
  app->NewDocument(TCollection_ExtendedString("MDTV-XCAF"), doc);
  bool ok = false;
  if (iges) {
    IGESCAFControl_Reader reader;
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    ok = reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.Transfer(doc);
  } else {
    STEPCAFControl_Reader reader;
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    ok = reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.Transfer(doc);
  }
  if (ok) {
    tree.read = true;
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    Handle(XCAFDoc_ColorTool) colors = XCAFDoc_DocumentTool::ColorTool(doc->Main());
    TDF_LabelSequence roots, all;
    shapes->GetFreeShapes(roots);
    for (const TDF_Label& l : roots) tree.roots.push_back(label_info(l, colors));
    shapes->GetShapes(all);
    for (const TDF_Label& l : all) {
      // An assembly adds its components and is not counted as a part. One part placed three times
      // gives three components but one part label.
      if (XCAFDoc_ShapeTool::IsAssembly(l)) {
        TDF_LabelSequence comps;
        XCAFDoc_ShapeTool::GetComponents(l, comps);
        for (const TDF_Label& c : comps) {
          LabelInfo info = label_info(c, colors);
          // The placement is relative to the assembly directly above; nested ones are not
          // multiplied together.
          info.placement = XCAFDoc_ShapeTool::GetLocation(c).Transformation();
          TDF_Label part;
          if (XCAFDoc_ShapeTool::GetReferredShape(c, part)) info.part = label_info(part, colors).name;
          tree.components.push_back(info);
        }
        continue;
      }
      ++tree.parts;
      tree.part_labels.push_back(label_info(l, colors));
      TDF_LabelSequence subs;
      XCAFDoc_ShapeTool::GetSubShapes(l, subs);
      for (const TDF_Label& s : subs) tree.subs.push_back(label_info(s, colors));
    }
  }
  // The application is shared by the whole process and would keep the document open; the tree
  // holds only copies by now.
  app->Close(doc);
  return tree;
}

// Binary mode keeps the byte count exact, which length checks rely on. A file that cannot be
// opened gives an empty string.
inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace korvel::testing
