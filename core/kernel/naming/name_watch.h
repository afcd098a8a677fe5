// A watch on names given twice, for the tests that check every name is unique within its body: while it is on,
// every builder that names the faces of its result notes a name it gives to two elements that came from different
// sources (two profile edges, two caps, faces of two inputs), never the pieces of one element an edit split.
// Plain C++: the rebuild's tests turn it on around a rebuild.
#pragma once

#include <string>
#include <vector>

namespace korvel::kernel {

// Starts or stops the calling thread's watch; starting it forgets what an earlier watch noted.
void watch_names_given_twice(bool on);
// The names the calling thread's builders gave twice since the watch started, each once, sorted, each after the id
// of the feature that gave it: "<feature>: <name>".
std::vector<std::string> names_given_twice();
// Whether the calling thread's watch is on.
bool watching_names_given_twice();
// Notes a name a builder gave twice while building the feature `feature`, while the calling thread's watch is on.
void note_name_given_twice(const std::string& feature, const std::string& name);

}  // namespace korvel::kernel
