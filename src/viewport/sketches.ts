// Finished sketches in the 3D view: their curves, points and closed regions, the pickable lines of a
// command, and the look of a region under the pointer.
import {
  BufferGeometry,
  DoubleSide,
  Float32BufferAttribute,
  Group,
  Mesh,
  MeshBasicMaterial,
  Path,
  Points,
  PointsMaterial,
  Shape,
  ShapeGeometry,
} from 'three';
import type { LineMaterial } from 'three/addons/lines/LineMaterial.js';
import type { LineSegments2 } from 'three/addons/lines/LineSegments2.js';
import type { SketchFeature, V2 } from '../model/types';
import { C } from './colors';
import { planeFrame, planePoint, type Frame } from './geom/planeFrame';
import { curveSegments } from './geom/sketchLines';
import { clearGroup } from './grids';
import { planeMatrix } from './planeMatrix';
import type { LineOptions } from './fatLines';

/** One sketch to draw. */
export interface SketchEntry {
  f: SketchFeature;
  showRegions: boolean;
  selRegions: number[];
  curvePick?: 'lines' | 'curves';
  selCurves?: string[];
  picking?: boolean;
}

/** A pickable curve: its sketch and curve ids and its segments in model coordinates. */
export interface PickCurve {
  sketch: string;
  geom: string;
  segments: Float32Array;
}

interface RegionLook {
  color: number;
  opacity: number;
}

export interface LineMaker {
  lineMat(color: number, width: number, opts?: LineOptions): LineMaterial;
  fatLines(positions: ArrayLike<number>, material: LineMaterial): LineSegments2;
}

const REGION_RED = 0xff453a;

/** A region's outline with its holes as a three.js shape. */
export function regionShape(poly: V2[], holes: V2[][]): Shape {
  const s = new Shape(poly.map(([x, y]) => ({ x, y }) as never));
  for (const h of holes) s.holes.push(new Path(h.map(([x, y]) => ({ x, y }) as never)));
  return s;
}

/** Segments in a plane's 2D coordinates (x, y, z per point) carried into the model. */
function toModel(f: Frame, seg: ArrayLike<number>): Float32Array {
  const out = new Float32Array(seg.length);
  for (let i = 0; i < seg.length; i += 3) out.set(planePoint(f, seg[i], seg[i + 1], seg[i + 2]), i);
  return out;
}

export class SketchLayer {
  private fills: Mesh[] = [];
  pickCurves: PickCurve[] = [];

  constructor(
    private readonly group: Group,
    private readonly lines: LineMaker,
  ) {}

  set(entries: readonly SketchEntry[]): void {
    clearGroup(this.group);
    this.fills = [];
    this.pickCurves = [];
    for (const e of entries) this.group.add(this.draw(e));
  }

  private draw(e: SketchEntry): Group {
    const g = new Group();
    g.userData.sketch = e.f.id;
    g.applyMatrix4(planeMatrix(e.f.plane));
    const frame = planeFrame(e.f.plane);
    const geom = e.f.geom ?? [];
    const normal: number[] = [];
    const construction: number[] = [];
    const points: number[] = [];
    const sel = new Set(e.selCurves ?? []);
    for (const c of geom) {
      if (c.k === 'point') {
        if (c.a) points.push(c.a[0], c.a[1], 0);
        continue;
      }
      const segs = curveSegments(c);
      (c.construction ? construction : normal).push(...segs);
      const pickable = e.curvePick === 'lines' ? c.k === 'line' : e.curvePick === 'curves' ? c.k !== 'text' : false;
      if (pickable && segs.length) {
        const on = sel.has(c.id);
        const l = this.lines.fatLines(segs, this.lines.lineMat(on ? C.select : C.construction, on ? 4 : 2.5));
        l.userData = { sketch: e.f.id, geom: c.id, axis: true };
        g.add(l);
        this.pickCurves.push({ sketch: e.f.id, geom: c.id, segments: toModel(frame, segs) });
      }
    }
    if (normal.length) g.add(this.lines.fatLines(normal, this.lines.lineMat(C.sketch, 1.6)));
    if (construction.length)
      g.add(this.lines.fatLines(construction, this.lines.lineMat(C.construction, 1.2, { dashed: true })));
    if (points.length) {
      const pg = new BufferGeometry();
      pg.setAttribute('position', new Float32BufferAttribute(points, 3));
      g.add(
        new Points(pg, new PointsMaterial({ color: C.sketch, size: 6, sizeAttenuation: false, toneMapped: false })),
      );
    }
    if (e.showRegions) this.drawRegions(e, g);
    return g;
  }

  private drawRegions(e: SketchEntry, g: Group): void {
    const selected = new Set(e.selRegions);
    (e.f.regions ?? []).forEach((r, index) => {
      if (!r.poly || r.poly.length < 3) return;
      const on = selected.has(index);
      const look: RegionLook = e.picking
        ? { color: on ? C.select : 0x8a8f9a, opacity: on ? 0.5 : 0.08 }
        : { color: on ? C.select : C.region, opacity: on ? 0.55 : 0.14 };
      const geo = new ShapeGeometry(regionShape(r.poly, r.holes ?? []));
      geo.translate(0, 0, 0.01);
      const fill = new Mesh(
        geo,
        new MeshBasicMaterial({
          color: look.color,
          opacity: look.opacity,
          transparent: true,
          side: DoubleSide,
          depthWrite: false,
          depthTest: !e.picking,
          toneMapped: false,
        }),
      );
      if (e.picking) fill.renderOrder = 5;
      fill.userData = { sketch: e.f.id, region: index, area: Math.abs(r.area), selected: on, look };
      this.fills.push(fill);
      g.add(fill);
      if (e.picking) {
        const outline: number[] = [];
        for (const loop of [r.poly, ...(r.holes ?? [])])
          loop.forEach((p, i) => {
            const q = loop[(i + 1) % loop.length];
            outline.push(p[0], p[1], 0.02, q[0], q[1], 0.02);
          });
        const mat = on
          ? this.lines.lineMat(C.select, 3.2, { depthTest: false })
          : this.lines.lineMat(0x8a8f9a, 1.4, { dashed: true, opacity: 0.9, depthTest: false });
        const l = this.lines.fatLines(outline, mat);
        l.renderOrder = 6;
        g.add(l);
      }
    });
  }

  /** Region fills that can be hit (those of visible sketches). */
  regionFills(): Mesh[] {
    return this.fills.filter((f) => f.parent?.visible !== false && this.group.visible);
  }

  /** Shows what a click on the region under the pointer would do; every other region keeps its look. */
  hoverRegion(sketch: string | null, index: number | null, removeOnly: boolean): void {
    for (const f of this.fills) {
      const m = f.material as MeshBasicMaterial;
      const look = f.userData.look as RegionLook;
      const hot = sketch != null && f.userData.sketch === sketch && f.userData.region === index;
      if (hot && f.userData.selected) {
        m.color.setHex(REGION_RED);
        m.opacity = 0.45;
      } else if (hot && !removeOnly) {
        m.color.setHex(C.hover);
        m.opacity = 0.32;
      } else {
        m.color.setHex(look.color);
        m.opacity = look.opacity;
      }
    }
  }
}
