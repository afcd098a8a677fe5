// A slider-crank mechanism sketch as a sketch feature, for the drive tests.
import type { SketchFeature } from '../model/types';
import { SketchBuilder } from '../sketch/builder';
import { solve } from '../sketch/solver';

/** A slider-crank: a crank about the origin, rod 30 to a slider held on the x axis. */
export function sliderCrank(length = 10): SketchFeature {
  const b = new SketchBuilder();
  const A = b.point(0, 0, true);
  const B = b.point(length, 0);
  const C = b.point(length + 30, 0);
  const crank = b.line(A, B);
  const rod = b.line(B, C);
  b.line(b.point(-5, -5), b.point(60, -5), true);
  b.con('distance', [crank], { value: length });
  b.con('distance', [rod], { value: 30 });
  b.con('horizontal', [A, C]);
  b.con('angle', [crank], { value: 0, s: 1, name: 'd2' });
  b.con('distance', [rod, A], { value: 1, driven: true });
  const sketch = solve(b.sk).sketch;
  return {
    id: 's1',
    name: 'Sketch1',
    type: 'sketch',
    plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] },
    sketch,
    geom: [],
    regions: [],
  };
}
