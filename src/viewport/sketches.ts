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
import type { LineSegments2 } from 'three/addons/lines/LineSegments2.js';
import type { SketchFeature, V2 } from '../model/types';
import { viewColors } from './colors';
import { planeFrame, planePoint, type Frame } from './geom/planeFrame';
import { curveSegments } from './geom/sketchLines';
import { clearGroup } from './grids';
import { planeMatrix } from './planeMatrix';
import { moveFatLines, type LineMaker } from './fatLines';
import { movePoints } from './flatDrawing';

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

/** One sketch's curves split by how they are drawn, in its plane's 2D coordinates (x, y, 0 per point). */
interface SketchLines {
  normal: number[];
  construction: number[];
  points: number[];
  picks: { id: string; segs: number[]; on: boolean }[];
}

/** The drawn objects of one sketch, kept so that a redraw with only moved positions updates them in place. */
interface Drawn {
  key: string;
  group: Group;
  normal?: LineSegments2;
  construction?: LineSegments2;
  points?: Points;
  picks: LineSegments2[];
  fills: Mesh[];
}

function sketchLines(e: SketchEntry): SketchLines {
  const out: SketchLines = { normal: [], construction: [], points: [], picks: [] };
  const sel = new Set(e.selCurves ?? []);
  for (const c of e.f.geom ?? []) {
    if (c.k === 'point') {
      if (c.a) out.points.push(c.a[0], c.a[1], 0);
      continue;
    }
    const segs = curveSegments(c);
    const list = c.construction ? out.construction : out.normal;
    for (const v of segs) list.push(v);
    const pickable = e.curvePick === 'lines' ? c.k === 'line' : e.curvePick === 'curves' ? c.k !== 'text' : false;
    if (pickable && segs.length) out.picks.push({ id: c.id, segs, on: sel.has(c.id) });
  }
  return out;
}

/**
 * Everything about a sketch's drawing except where its points are: equal keys mean the same objects, with the
 * same segment counts and looks, so the old drawing can take the new positions.
 */
function structureKey(e: SketchEntry, l: SketchLines): string {
  return JSON.stringify([
    e.f.id,
    e.f.plane,
    e.showRegions,
    e.picking ?? false,
    e.selRegions,
    e.showRegions ? (e.f.regions ?? []) : null,
    l.normal.length,
    l.construction.length,
    l.points.length,
    l.picks.map((p) => [p.id, p.segs.length, p.on]),
  ]);
}

export class SketchLayer {
  private fills: Mesh[] = [];
  private drawn: Drawn[] = [];
  pickCurves: PickCurve[] = [];

  constructor(
    private readonly group: Group,
    private readonly lines: LineMaker,
  ) {}

  set(entries: readonly SketchEntry[]): void {
    const all = entries.map((e) => {
      const l = sketchLines(e);
      return { e, l, key: structureKey(e, l) };
    });
    this.pickCurves = [];
    if (all.length === this.drawn.length && all.every((x, i) => x.key === this.drawn[i].key)) {
      all.forEach((x, i) => this.move(x.e, x.l, this.drawn[i]));
      return;
    }
    clearGroup(this.group);
    this.fills = [];
    this.drawn = all.map((x) => this.draw(x.e, x.l, x.key));
    for (const d of this.drawn) this.group.add(d.group);
  }

  /** Gives an unchanged drawing its new positions and every region its own look back. */
  private move(e: SketchEntry, l: SketchLines, d: Drawn): void {
    if (d.normal) moveFatLines(d.normal, l.normal);
    if (d.construction) moveFatLines(d.construction, l.construction);
    if (d.points) movePoints(d.points, l.points);
    const frame = planeFrame(e.f.plane);
    l.picks.forEach((p, i) => {
      moveFatLines(d.picks[i], p.segs);
      this.pickCurves.push({ sketch: e.f.id, geom: p.id, segments: toModel(frame, p.segs) });
    });
    for (const f of d.fills) {
      const m = f.material as MeshBasicMaterial;
      const look = f.userData.look as RegionLook;
      m.color.setHex(look.color);
      m.opacity = look.opacity;
    }
  }

  private draw(e: SketchEntry, l: SketchLines, key: string): Drawn {
    const g = new Group();
    g.userData.sketch = e.f.id;
    g.applyMatrix4(planeMatrix(e.f.plane));
    const frame = planeFrame(e.f.plane);
    const d: Drawn = { key, group: g, picks: [], fills: [] };
    for (const p of l.picks) {
      const line = this.lines.fatLines(
        p.segs,
        this.lines.lineMat(p.on ? viewColors.select : viewColors.construction, p.on ? 4 : 2.5),
      );
      line.userData = { sketch: e.f.id, geom: p.id, axis: true };
      g.add(line);
      d.picks.push(line);
      this.pickCurves.push({ sketch: e.f.id, geom: p.id, segments: toModel(frame, p.segs) });
    }
    if (l.normal.length) g.add((d.normal = this.lines.fatLines(l.normal, this.lines.lineMat(viewColors.sketch, 1.6))));
    if (l.construction.length)
      g.add(
        (d.construction = this.lines.fatLines(
          l.construction,
          this.lines.lineMat(viewColors.construction, 1.2, { dashed: true }),
        )),
      );
    if (l.points.length) {
      const pg = new BufferGeometry();
      pg.setAttribute('position', new Float32BufferAttribute(l.points, 3));
      d.points = new Points(
        pg,
        new PointsMaterial({ color: viewColors.sketch, size: 6, sizeAttenuation: false, toneMapped: false }),
      );
      g.add(d.points);
    }
    if (e.showRegions) d.fills = this.drawRegions(e, g);
    return d;
  }

  private drawRegions(e: SketchEntry, g: Group): Mesh[] {
    const selected = new Set(e.selRegions);
    const made: Mesh[] = [];
    (e.f.regions ?? []).forEach((r, index) => {
      if (!r.poly || r.poly.length < 3) return;
      const on = selected.has(index);
      const look: RegionLook = e.picking
        ? { color: on ? viewColors.select : 0x8a8f9a, opacity: on ? 0.5 : 0.08 }
        : { color: on ? viewColors.select : viewColors.region, opacity: on ? 0.55 : 0.14 };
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
      made.push(fill);
      g.add(fill);
      if (e.picking) {
        const outline: number[] = [];
        for (const loop of [r.poly, ...(r.holes ?? [])])
          loop.forEach((p, i) => {
            const q = loop[(i + 1) % loop.length];
            outline.push(p[0], p[1], 0.02, q[0], q[1], 0.02);
          });
        const mat = on
          ? this.lines.lineMat(viewColors.select, 3.2, { depthTest: false })
          : this.lines.lineMat(0x8a8f9a, 1.4, { dashed: true, opacity: 0.9, depthTest: false });
        const l = this.lines.fatLines(outline, mat);
        l.renderOrder = 6;
        g.add(l);
      }
    });
    return made;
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
        m.color.setHex(viewColors.hover);
        m.opacity = 0.32;
      } else {
        m.color.setHex(look.color);
        m.opacity = look.opacity;
      }
    }
  }
}
