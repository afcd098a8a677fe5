// Writing a display mesh as its blob, copied once into an allocation of exactly its length.
#include "kernel/mesh/display_mesh.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/base/large_buffer.h"

namespace korvel::kernel {
namespace {

// Serialises a display mesh into a single malloc buffer. blob_size adds up the exact length first,
// then BlobWriter copies the sections one after another without checking bounds, so the sum and
// the write order must change together. On success the buffer passes to the caller through out.
static_assert(std::endian::native == std::endian::little, "the mesh blob is written in memory order");

constexpr std::uint32_t kMeshMagic = 0x314D524B;  // "KRM1"
// 4 for the type, 12 for centre, 12 for dir, 4 for radius and 12 for axis_point.
constexpr std::size_t kFaceRecordBytes = 44;

class BlobWriter {
 public:
  explicit BlobWriter(std::uint8_t* out) : at_(out) {}
  void u32(std::uint32_t v) { raw(&v, 4); }
  void count(std::size_t n) { u32(static_cast<std::uint32_t>(n)); }
  template <class T>
  void array(const std::vector<T>& v) {
    raw(v.data(), v.size() * sizeof(T));
  }
  void raw(const void* p, std::size_t n) {
    // An empty vector may hand over a null pointer, which memcpy must not get even for zero bytes.
    if (n == 0) return;
    std::memcpy(at_, p, n);
    at_ += n;
  }

 private:
  std::uint8_t* at_;
};

// One triangle with three straight edges takes 20 + 4 * (9 + 9 + 3 + 1) + 44 + 3 * (4 + 24) = 236
// bytes.
std::size_t blob_size(const DisplayMesh& mesh) {
  std::size_t n = 5 * 4;  // magic and the four counts
  n += 4 * (mesh.positions.size() + mesh.normals.size() + mesh.indices.size() + mesh.tri_face.size());
  n += kFaceRecordBytes * mesh.faces.size();
  for (const std::vector<float>& e : mesh.edges) n += 4 + 4 * e.size();
  return n;
}

}  // namespace

void write_display_blob(const DisplayMesh& mesh, std::uint8_t** out, std::size_t* out_len) {
  const std::size_t size = blob_size(mesh);
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(size));
  if (buffer == nullptr) throw std::bad_alloc();
  advise_huge_pages(buffer, size);
  BlobWriter w(buffer);
  w.u32(kMeshMagic);
  // Normals carry no count of their own: they must be as many as the positions.
  w.count(mesh.positions.size() / 3);
  w.array(mesh.positions);
  w.array(mesh.normals);
  w.count(mesh.tri_face.size());
  w.array(mesh.indices);
  w.array(mesh.tri_face);
  w.count(mesh.faces.size());
  for (const FaceRecord& f : mesh.faces) {
    w.u32(f.type);
    w.raw(f.centre.data(), 12);
    w.raw(f.dir.data(), 12);
    w.raw(&f.radius, 4);
    w.raw(f.axis_point.data(), 12);
  }
  w.count(mesh.edges.size());
  for (const std::vector<float>& e : mesh.edges) {
    w.count(e.size() / 3);
    w.array(e);
  }
  *out = buffer;
  *out_len = size;
}

}  // namespace korvel::kernel
