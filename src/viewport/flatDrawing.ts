// Lines and point marks flat in a plane, drawn over everything else: the open sketch's curves and points.
// A drawing whose structure stays the same (the same line groups with their segment counts and looks, the
// same marks by size) takes new positions and mark colours in the buffers it already has.
import { BufferGeometry, Color, Float32BufferAttribute, Group, Points, PointsMaterial } from 'three';
import type { LineSegments2 } from 'three/addons/lines/LineSegments2.js';
import type { V2 } from '../sketch/types';
import { moveFatLines, type LineMaker } from './fatLines';
import { clearGroup } from './grids';

/** A group of segments (x, y pairs of pairs) in one look; `z` lifts them off the plane. */
export interface FlatLines {
  segs: readonly number[];
  color: number;
  width: number;
  dashed?: boolean;
  opacity?: number;
  z?: number;
}

/** A point mark: where, its colour and its size in pixels. */
export interface Mark {
  p: V2;
  color: number;
  size: number;
}

const LINE_ORDER = 10;
const MARK_ORDER = 11;

function positions3(segs: readonly number[], z: number): Float32Array {
  const out = new Float32Array((segs.length / 2) * 3);
  for (let i = 0, j = 0; i + 1 < segs.length; i += 2, j += 3) {
    out[j] = segs[i];
    out[j + 1] = segs[i + 1];
    out[j + 2] = z;
  }
  return out;
}

/** One group of flat lines as a fat-line object over everything else; null without segments. */
export function flatLines(maker: LineMaker, l: FlatLines): LineSegments2 | null {
  if (!l.segs.length) return null;
  const line = maker.fatLines(
    positions3(l.segs, l.z ?? 0),
    maker.lineMat(l.color, l.width, { dashed: l.dashed, opacity: l.opacity, depthTest: false }),
  );
  line.renderOrder = LINE_ORDER;
  return line;
}

/**
 * Neighbouring solid groups of one look joined into one: drawn as before, in the same order, as fewer objects.
 * Dashed groups stay apart, each with its dashes measured from its own start.
 */
export function joinRuns(lines: readonly FlatLines[]): FlatLines[] {
  const out: (FlatLines & { segs: number[] })[] = [];
  const same = (a: FlatLines, b: FlatLines) =>
    !a.dashed &&
    !b.dashed &&
    a.color === b.color &&
    a.width === b.width &&
    a.opacity === b.opacity &&
    (a.z ?? 0) === (b.z ?? 0);
  for (const l of lines) {
    if (!l.segs.length) continue;
    const last = out[out.length - 1];
    if (last && same(last, l)) for (const v of l.segs) last.segs.push(v);
    else out.push({ ...l, segs: [...l.segs] });
  }
  return out;
}

/** Marks grouped by size, each group in the order the marks come. */
function bySize(marks: readonly Mark[]): Map<number, Mark[]> {
  const out = new Map<number, Mark[]>();
  for (const m of marks) {
    const list = out.get(m.size);
    if (list) list.push(m);
    else out.set(m.size, [m]);
  }
  return out;
}

function markBuffers(list: readonly Mark[]): { position: Float32Array; color: Float32Array } {
  const position = new Float32Array(list.length * 3);
  const color = new Float32Array(list.length * 3);
  // a sketch has a handful of mark colours: each is turned into the renderer's colour space once
  const rgb = new Map<number, Color>();
  list.forEach((m, i) => {
    position[3 * i] = m.p[0];
    position[3 * i + 1] = m.p[1];
    let c = rgb.get(m.color);
    if (!c) rgb.set(m.color, (c = new Color().setHex(m.color)));
    color[3 * i] = c.r;
    color[3 * i + 1] = c.g;
    color[3 * i + 2] = c.b;
  });
  return { position, color };
}

/**
 * Gives points drawn by `Points` new positions (and colours) of the same count in their own buffers; their
 * bounds are measured again when next needed, as for a new drawing.
 */
export function movePoints(points: Points, position: ArrayLike<number>, color?: ArrayLike<number>): void {
  const geo = points.geometry;
  for (const [name, values] of [
    ['position', position],
    ['color', color],
  ] as const) {
    if (!values) continue;
    const at = geo.getAttribute(name) as Float32BufferAttribute;
    (at.array as Float32Array).set(values);
    at.needsUpdate = true;
  }
  geo.boundingBox = null;
  geo.boundingSphere = null;
}

/** Flat lines and marks in a group of their own, drawn anew only when their structure changes. */
export class FlatDrawing {
  private key = '';
  private lines: (LineSegments2 | null)[] = [];
  private marks: Points[] = [];

  constructor(
    readonly group: Group,
    private readonly maker: LineMaker,
  ) {}

  /** Draws the lines and marks; true when drawn anew, false when the old drawing took the new positions. */
  set(lines: readonly FlatLines[], marks: readonly Mark[]): boolean {
    const sizes = [...bySize(marks)];
    const key = JSON.stringify([
      lines.map((l) => [l.color, l.width, !!l.dashed, l.opacity ?? null, l.z ?? 0, l.segs.length]),
      sizes.map(([size, list]) => [size, list.length]),
    ]);
    if (key === this.key) {
      lines.forEach((l, i) => {
        const line = this.lines[i];
        if (line) moveFatLines(line, l.segs, l.z ?? 0);
      });
      sizes.forEach(([, list], i) => {
        const b = markBuffers(list);
        movePoints(this.marks[i], b.position, b.color);
      });
      return false;
    }
    clearGroup(this.group);
    this.key = key;
    this.lines = lines.map((l) => flatLines(this.maker, l));
    for (const line of this.lines) if (line) this.group.add(line);
    this.marks = sizes.map(([size, list]) => {
      const b = markBuffers(list);
      const geo = new BufferGeometry();
      geo.setAttribute('position', new Float32BufferAttribute(b.position, 3));
      geo.setAttribute('color', new Float32BufferAttribute(b.color, 3));
      const pts = new Points(
        geo,
        new PointsMaterial({ size, sizeAttenuation: false, vertexColors: true, depthTest: false, toneMapped: false }),
      );
      pts.renderOrder = MARK_ORDER;
      this.group.add(pts);
      return pts;
    });
    return true;
  }

  /** Forgets the structure, so that the next `set` draws anew. */
  reset(): void {
    this.key = '';
  }
}
