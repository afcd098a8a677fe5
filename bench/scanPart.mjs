// The large part file the open and save benchmarks read: one scan mesh of grid × grid vertices, a wavy grid,
// its arrays as Base64 as the program writes them.
import { Buffer } from 'node:buffer';
import { writeFileSync } from 'node:fs';

/** Writes the part file to `path`; its size in bytes and the scan's triangles. */
export function writeScanPart(path, grid, visible = true) {
  const pos = new Float32Array(grid * grid * 3);
  for (let i = 0; i < grid; i++)
    for (let j = 0; j < grid; j++)
      pos.set([i * 0.1, Math.sin(i * 0.05) * Math.cos(j * 0.05) * 5, j * 0.1], (i * grid + j) * 3);
  const idx = new Uint32Array((grid - 1) * (grid - 1) * 6);
  let t = 0;
  for (let i = 0; i + 1 < grid; i++)
    for (let j = 0; j + 1 < grid; j++) {
      const a = i * grid + j;
      idx.set([a, a + grid, a + 1, a + 1, a + grid, a + grid + 1], t);
      t += 6;
    }
  const b64 = (a) => Buffer.from(a.buffer).toString('base64');
  const mesh = { id: 'm1', name: 'terrain.stl', visible, positions: b64(pos), indices: b64(idx) };
  const file = {
    format: 'korvel',
    version: 1,
    name: 'Big',
    features: [],
    appearances: {},
    drawings: [],
    meshes: [mesh],
  };
  const text = JSON.stringify(file);
  writeFileSync(path, text);
  return { bytes: text.length, triangles: idx.length / 3 };
}
