// Saving and opening a scan: a mesh of 1,000,000 triangles through the part file's Base64 form.
import { bench, describe } from 'vitest';
import { decodeMeshes, serializeMeshes, type MeshEntryLike } from './codec';

const TRIANGLES = 1_000_000;
const VERTICES = TRIANGLES / 2;
const entry: MeshEntryLike = {
  id: 'm1',
  name: 'scan',
  visible: true,
  mesh: {
    positions: Float32Array.from({ length: VERTICES * 3 }, (_, i) => (i * 0.37) % 100),
    indices: Uint32Array.from({ length: TRIANGLES * 3 }, (_, i) => (i * 7) % VERTICES),
  },
};
const saved = serializeMeshes([entry]);

describe('mesh bodies of 1,000,000 triangles', () => {
  bench(
    'serializeMeshes',
    () => {
      serializeMeshes([entry]);
    },
    { iterations: 3 },
  );
  bench(
    'decodeMeshes',
    () => {
      decodeMeshes(saved);
    },
    { iterations: 3 },
  );
});
