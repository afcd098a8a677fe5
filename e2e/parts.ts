// Parts the browser tests send to the page, made by the part store here as the sketcher would make them.
import { readFileSync } from 'node:fs';
import { initialState, useStore } from '../src/model/store';
import { SketchBuilder } from '../src/sketch/builder';
import { ORIGIN_PLANES, type Feature } from '../src/model/types';

/** A fresh part with one finished sketch of a w × h rectangle on XY; answers that sketch. */
export function rectangleSketch(w: number, h: number): Feature {
  const S = useStore.getState;
  useStore.setState(initialState());
  S().startSketch(ORIGIN_PLANES.XY);
  const b = new SketchBuilder();
  b.rect(0, 0, w, h);
  S().setSketch(b.sk);
  S().finishSketch();
  return S().features[0];
}

/** A fresh part of a w × h rectangle extruded d mm, made as the sketcher and extrude command would; its features. */
export function extrudedRectangle(w: number, h: number, d: number): Feature[] {
  const S = useStore.getState;
  rectangleSketch(w, h);
  S().startCommand('extrude');
  S().updateDraft({ distance: d } as Partial<Feature>);
  S().okCommand();
  return S().features;
}

/** A fresh part with one finished sketch of an open polyline through the points on XY; answers that sketch. */
export function polylineSketch(points: [number, number][]): Feature {
  const S = useStore.getState;
  useStore.setState(initialState());
  S().startSketch(ORIGIN_PLANES.XY);
  const b = new SketchBuilder();
  const ids = points.map(([x, y]) => b.point(x, y));
  for (let i = 0; i + 1 < ids.length; i++) b.line(ids[i], ids[i + 1]);
  S().setSketch(b.sk);
  S().finishSketch();
  return S().features[0];
}

/**
 * A contour flange 40 wide and 2 thick over a U of legs 30 and 50 (strip 50), bend radius 2 and k-factor 0.44:
 * its sketch and the flange, to commit together.
 */
export function contourFlangePart(): [Feature, Record<string, unknown>] {
  const sketch = polylineSketch([
    [0, 0],
    [50, 0],
    [50, 30],
    [0, 30],
  ]);
  const contour = {
    id: 'c1',
    name: 'Contour Flange1',
    type: 'smContour',
    path: { sketch: sketch.id, geom: [] },
    width: 40,
    thickness: 2,
    bendRadius: 2,
    kFactor: 0.44,
    flip: false,
  };
  return [sketch, contour];
}

/**
 * A part file of `features` beside a scan, a flat grid of `n` × `n` points, written as the program writes a part
 * (301: 180,000 triangles, some 7 MB): a flat grid, as a soup of large random triangles would keep a software
 * renderer drawing for minutes.
 */
export function largeScanPartText(features: Feature[], name = 'Big', n = 301): string {
  const positions = new Float32Array(n * n * 3);
  for (let i = 0; i < n; i++) for (let j = 0; j < n; j++) positions.set([i * 0.1, 0, j * 0.1], (i * n + j) * 3);
  const indices = new Uint32Array((n - 1) * (n - 1) * 6);
  for (let i = 0, t = 0; i + 1 < n; i++)
    for (let j = 0; j + 1 < n; j++, t += 6) {
      const a = i * n + j;
      indices.set([a, a + n, a + 1, a + 1, a + n, a + n + 1], t);
    }
  const b64 = (a: Float32Array | Uint32Array) => Buffer.from(a.buffer).toString('base64');
  const mesh = { id: 'm1', name: 'scan.stl', visible: true, positions: b64(positions), indices: b64(indices) };
  return JSON.stringify({
    format: 'korvel',
    version: 1,
    name,
    units: 'mm',
    material: 'Steel S235',
    features,
    appearances: {},
    sheet: { thickness: 2, bendRadius: 2, kFactor: 0.44 },
    drawings: [],
    meshes: [mesh],
  });
}

/** A part file of a 20 × 10 rectangle extruded `depth` mm, as another program might write it. */
export const extrudedPartText = (name: string, depth: number) =>
  JSON.stringify({ format: 'korvel', version: 1, name, features: extrudedRectangle(20, 10, depth) });

/** The extrusion depth a part file on disk holds. */
export const depthOf = (path: string) =>
  (JSON.parse(readFileSync(path, 'utf8')) as { features: (Feature & { distance?: number })[] }).features[1].distance;
