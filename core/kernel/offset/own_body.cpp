// The copy of a body an offset works on, with its names and picked faces carried over.
#include "kernel/offset/own_body.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <memory>
#include <string>
#include <utility>

namespace korvel::kernel {

// Copies the body with its geometry, pairs its elements with their copies in `images`, then
// follows those pairs to move the picked faces and the names onto the copy.
OwnBody own_body(const TopoDS_Shape& body, const Names& names, const TopTools_ListOfShape& picked) {
  BRepBuilderAPI_Copy copy(body, /*copyGeom=*/Standard_True, /*copyMesh=*/Standard_False);
  OwnBody out{copy.Shape(), nullptr, {}, {}};
  TopTools_IndexedMapOfShape parts;
  TopExp::MapShapes(body, parts);
  for (int i = 1; i <= parts.Extent(); ++i) {
    const TopTools_ListOfShape& made = copy.Modified(parts(i));
    if (!made.IsEmpty()) out.images.Bind(parts(i), made.First());
  }
  // An element with no pair in `images` stands for itself, so no pick or name is dropped.
  const auto image = [&](const TopoDS_Shape& s) {
    const TopoDS_Shape* made = out.images.Seek(s);
    return made == nullptr ? s : *made;
  };
  for (const TopoDS_Shape& f : picked) out.picked.Append(image(f));
  // Null or empty names leave `out.names` null.
  if (names && !names->map.IsEmpty()) {
    auto copied = std::make_shared<NameMap>();
    // `edges` is taken over as it stands; only `map` is rebound, element by element.
    copied->edges = names->edges;
    for (int i = 1; i <= parts.Extent(); ++i)
      if (const std::string* name = names->map.Seek(parts(i))) copied->map.Bind(image(parts(i)), *name);
    out.names = std::move(copied);
  }
  return out;
}

}  // namespace korvel::kernel
