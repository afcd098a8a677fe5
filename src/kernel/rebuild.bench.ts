// Costs paid on every draft change of a large part: the rebuild key, the kernel document, and reading
// a bundle of many meshed bodies back.
import { bench, describe } from 'vitest';
import { rebuildKey } from './rebuilder';
import { kernelDoc } from './doc';
import { parseRebuild } from './bundle';
import { bundle, meshBlob } from './bundleFixture';
import { SketchBuilder } from '../sketch/builder';
import { sketchGeom } from '../sketch/profiles';
import type { Feature } from '../model/types';

/** 100 sketches of 12 rectangles each, every one extruded. */
function largePart(): Feature[] {
  const out: Feature[] = [];
  for (let i = 0; i < 100; i++) {
    const b = new SketchBuilder();
    for (let r = 0; r < 12; r++) b.rect(r * 20, 0, 10, 10);
    out.push({
      id: `s${i}`,
      name: `Sketch${i}`,
      type: 'sketch',
      plane: { origin: [0, 0, i], xDir: [1, 0, 0], normal: [0, 0, 1] },
      sketch: b.sk,
      geom: sketchGeom(b.sk),
      regions: [],
    });
    out.push({
      id: `e${i}`,
      name: `Extrusion${i}`,
      type: 'extrude',
      sketch: `s${i}`,
      regions: [0, 1, 2],
      distance: 10,
      distance2: 10,
      direction: 'one',
      through: false,
      reverse: false,
      operation: 'join',
    });
  }
  return out;
}

/** 50 bodies of about 10 000 triangles each. */
function largeBundle(): ArrayBuffer {
  const n = 5000;
  const positions = Array.from({ length: n * 3 }, (_, i) => i % 97);
  const indices = Array.from({ length: n * 6 }, (_, i) => i % n);
  const blob = meshBlob(positions, indices);
  const body = { volume: 1, area: 1, cog: [0, 0, 0], bbox: [0, 0, 0, 1, 1, 1], surface: false, key: 'b' };
  return bundle({ features: [], bodies: Array(50).fill(body) }, Array(50).fill(blob));
}

const part = largePart();
const bytes = largeBundle();

describe('a large part', () => {
  bench('rebuild key of 200 features', () => {
    rebuildKey(part);
  });
  bench('kernel document of 200 features', () => {
    kernelDoc(part);
  });
  bench('bundle of 50 bodies, 500 000 triangles', () => {
    parseRebuild(bytes);
  });
});
