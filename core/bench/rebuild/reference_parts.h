// The reference parts of the rebuild benchmarks, as kernel documents, for the benchmarks that time other
// parts beside them in one run.
#pragma once

#include <string>

namespace korvel {

// 400 x 200 x 10 with 200 through holes of radius 3, 20 mm apart.
std::string plate_document();

}  // namespace korvel
