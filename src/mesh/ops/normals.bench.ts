// Shading a scan of 1,000,000 triangles: normals split at creases against three.js's plain vertex normals,
// the direct way of drawing the same mesh smooth everywhere.
import { bench, describe } from 'vitest';
import { BufferAttribute, BufferGeometry } from 'three';
import { creasedNormals } from './normals';
import { sphere } from './testMeshes';

// 2 · 1000 · 500 triangles: a smooth ball, as a dense scan is
const ball = sphere(50, 1000, 501);

describe('normals of a 1,000,000-triangle ball', () => {
  bench('creasedNormals', () => void creasedNormals(ball), { iterations: 3 });
  bench(
    'three.js computeVertexNormals',
    () => {
      const g = new BufferGeometry();
      g.setAttribute('position', new BufferAttribute(ball.positions, 3));
      g.setIndex(new BufferAttribute(ball.indices, 1));
      g.computeVertexNormals();
    },
    { iterations: 3 },
  );
});
