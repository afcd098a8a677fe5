// The binary STL writer: an 80-byte header of zeros, the triangle count, then 50 bytes per triangle.
import { triangleIndexCount, type Mesh } from './mesh';

export function toStl(mesh: Mesh): Uint8Array {
  const triangles = triangleIndexCount(mesh) / 3;
  const bytes = new Uint8Array(84 + 50 * triangles);
  const view = new DataView(bytes.buffer);
  view.setUint32(80, triangles, true);
  const p = mesh.positions;
  const idx = mesh.indices;
  for (let t = 0; t < triangles; t++) {
    const at = 84 + 50 * t;
    const a = idx[t * 3] * 3;
    const b = idx[t * 3 + 1] * 3;
    const c = idx[t * 3 + 2] * 3;
    const ux = p[b] - p[a];
    const uy = p[b + 1] - p[a + 1];
    const uz = p[b + 2] - p[a + 2];
    const vx = p[c] - p[a];
    const vy = p[c + 1] - p[a + 1];
    const vz = p[c + 2] - p[a + 2];
    let nx = uy * vz - uz * vy;
    let ny = uz * vx - ux * vz;
    let nz = ux * vy - uy * vx;
    const length = Math.hypot(nx, ny, nz);
    if (length > 0) {
      nx /= length;
      ny /= length;
      nz /= length;
    } else nx = ny = nz = 0;
    view.setFloat32(at, nx, true);
    view.setFloat32(at + 4, ny, true);
    view.setFloat32(at + 8, nz, true);
    for (const [k, v] of [a, b, c].entries()) {
      view.setFloat32(at + 12 + 12 * k, p[v], true);
      view.setFloat32(at + 16 + 12 * k, p[v + 1], true);
      view.setFloat32(at + 20 + 12 * k, p[v + 2], true);
    }
  }
  return bytes;
}
