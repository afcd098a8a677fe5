// Flat entries of the exchange files: STEP and IGES with names and colours, binary STL, STEP import
// and STEP assemblies. Names travel joined by line feeds; colours as 3 doubles per body (r < 0: none).
#pragma once

extern "C" {

// Writes count bodies as one part (iges 0: STEP, else IGES). part_name null gives "Part".
int occt_export_parts(int count, const int* shapes, const char* names, const double* colors, const char* part_name,
                      int iges, const char* path);

// Meshes the shape with an absolute linear deflection and writes it as binary STL.
int occt_export_stl(int shape, const char* path, double linear_deflection);

// A new handle of the file's shape (all roots, healed), or 0.
int occt_import_step(const char* path);

// Each part written once, placed by every instance (12 numbers of a row-major 3 x 4 matrix each).
int occt_export_step_assembly(int nparts, const int* bodies_per_part, const int* body_shapes, const char* body_names,
                              const double* body_colors, const char* part_names, int ninst, const int* inst_part,
                              const char* inst_names, const double* inst_matrices, const char* assembly_name,
                              const char* path);

}  // extern "C"
