// The names a rebuild gives to two elements of one body, for the tests of unique names: those the builders gave
// twice (the watch of kernel/naming/name_watch.h), and the edges and vertices of each body that share a name no split
// explains.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "kernel/naming/name_watch.h"
#include "model/document.h"
#include "occt/refs.h"
#include "rebuild/rebuild.h"

namespace korvel {

// The names every body's elements carry twice after the feature list is rebuilt (or after `rebuild`, whatever it
// runs on the calling thread); sorted, each once, with the body's key before the name.
template <class Rebuild>
std::vector<std::string> names_given_twice_by(Rebuild&& rebuild) {
  kernel::watch_names_given_twice(true);
  const RebuildOutput out = rebuild();
  std::set<std::string> twice;
  for (const std::string& name : kernel::names_given_twice()) twice.insert("made twice: " + name);
  kernel::watch_names_given_twice(false);
  for (std::size_t i = 0; i < out.bodies.size(); ++i)
    if (const auto names = names_given_twice(out.bodies[i]))
      for (const std::string& name : *names) twice.insert(out.infos[i].key + ": " + name);
  return {twice.begin(), twice.end()};
}

inline std::vector<std::string> names_given_twice_in(const Document& doc) {
  return names_given_twice_by([&] { return rebuild_document(doc, 0); });
}

}  // namespace korvel
