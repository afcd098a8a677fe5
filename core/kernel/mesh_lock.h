// The lock that every meshing of a shape takes: triangulations are written into shared faces.
#pragma once

#include <mutex>

namespace korvel::kernel {

// Held across meshing and across every read of the triangulations that meshing wrote, so two
// threads never mesh (or read while meshing) shapes that share faces. OpenCASCADE still meshes the
// faces of one call in parallel on its own workers.
std::mutex& mesh_mutex();

}  // namespace korvel::kernel
