// Writes each body of the measure table, and each body the documents given rebuild to, as a STEP file into the
// folder given and prints, a line each, its label, the volume and area reported for it and the file: what
// freecad_measures.py holds against FreeCAD's reading.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/occt_exchange.h"
#include "measure_rows.h"
#include "model/document.h"
#include "occt/exchange.h"
#include "rebuild/rebuild.h"

namespace {

std::string stem(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.rfind('.'));
}

// Rebuilds the document and writes each of its bodies as the export does; false when it cannot be read.
bool export_document(const std::string& folder, const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  auto doc = korvel::document_from_json(text.str());
  if (!in || !doc.ok()) {
    std::fprintf(stderr, "%s: not read: %s\n", path.c_str(), doc.ok() ? "no file" : doc.error().c_str());
    return false;
  }
  const korvel::RebuildOutput out = korvel::rebuild_document(*doc);
  bool all = true;
  for (std::size_t i = 0; i < out.bodies.size(); ++i) {
    const std::string label = stem(path) + "#" + std::to_string(i);
    const std::string file = folder + "/" + label + ".step";
    auto written = korvel::write_step_iges({&out.bodies[i], 1}, {out.infos[i].key}, {}, "Part", false, file);
    if (!written.ok()) {
      std::fprintf(stderr, "%s: not written: %s\n", label.c_str(), written.error().c_str());
      all = false;
      continue;
    }
    std::printf("%s %.12g %.12g %s\n", label.c_str(), out.infos[i].volume, out.infos[i].area, file.c_str());
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [document.json ...]\n", argv[0]);
    return 2;
  }
  int failed = 0;
  for (const auto& row : korvel::testing::measure_rows::all()) {
    const int body = korvel::kernel::registry_put(row.make());
    double m[5] = {};
    const std::string path = std::string(argv[1]) + "/" + row.label + ".step";
    if (body == 0 || occt_mass_properties(body, m) != 1 ||
        occt_export_parts(1, &body, row.label, nullptr, row.label, 0, path.c_str()) != 1) {
      std::fprintf(stderr, "%s: not measured or written: %s\n", row.label, occt_last_error());
      ++failed;
      continue;
    }
    std::printf("%s %.12g %.12g %s\n", row.label, m[0], m[1], path.c_str());
    occt_release(body);
  }
  for (int i = 2; i < argc; ++i) failed += export_document(argv[1], argv[i]) ? 0 : 1;
  return failed == 0 ? 0 : 1;
}
