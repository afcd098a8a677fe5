// Writes each body of the measure table as a STEP file into the folder given and prints, a line each, its label, the
// volume and area the kernel reports for it and the file: what freecad_measures.py holds against FreeCAD's reading.
#include <cstdio>
#include <string>

#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/occt_exchange.h"
#include "measure_rows.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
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
  return failed == 0 ? 0 : 1;
}
