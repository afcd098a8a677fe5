// Lines of constant pixel width (screen-space quads): their materials, kept so a resize reaches them all.
import { LineMaterial } from 'three/addons/lines/LineMaterial.js';
import { LineSegments2 } from 'three/addons/lines/LineSegments2.js';
import { LineSegmentsGeometry } from 'three/addons/lines/LineSegmentsGeometry.js';
import type { InterleavedBufferAttribute } from 'three';

export interface LineOptions {
  dashed?: boolean;
  opacity?: number;
  depthTest?: boolean;
}

/** What draws fat lines: the view's materials and line objects, handed to the layers that draw. */
export interface LineMaker {
  lineMat(color: number, width: number, opts?: LineOptions): LineMaterial;
  fatLines(positions: ArrayLike<number>, material: LineMaterial): LineSegments2;
}

/** Makes fat-line materials and keeps them, so that a resize can give each the view's new size. */
export class LineMaterials {
  // Held weakly: a material dropped without being disposed is forgotten once collected. A disposed one is
  // let go at once. A drawing kept for long (lines moved in place) thus still hears of every resize.
  private list = new Set<WeakRef<LineMaterial>>();
  private width = 1;
  private height = 1;

  make(color: number, width: number, opts: LineOptions = {}): LineMaterial {
    const m = new LineMaterial({
      color,
      linewidth: width,
      dashed: !!opts.dashed,
      dashSize: 2,
      gapSize: 1.5,
      transparent: opts.opacity != null,
      opacity: opts.opacity ?? 1,
      depthTest: opts.depthTest ?? true,
    });
    m.toneMapped = false;
    m.resolution.set(this.width, this.height);
    const ref = new WeakRef(m);
    this.list.add(ref);
    m.addEventListener('dispose', () => this.list.delete(ref));
    return m;
  }

  /** A material by `make`, under the name the drawing helpers ask for: the list is a line maker itself. */
  lineMat(color: number, width: number, opts: LineOptions = {}): LineMaterial {
    return this.make(color, width, opts);
  }

  /** Segments (pairs of points, x, y, z) as fat lines. */
  fatLines(positions: ArrayLike<number>, material: LineMaterial): LineSegments2 {
    return fatLines(positions, material);
  }

  resize(width: number, height: number): void {
    this.width = width;
    this.height = height;
    for (const ref of this.list) {
      const m = ref.deref();
      if (m) m.resolution.set(width, height);
      else this.list.delete(ref);
    }
  }

  /** The materials still in use. */
  get count(): number {
    return this.list.size;
  }
}

/** Segments (two points each, x, y, z) drawn with a fat-line material. */
export function fatLines(positions: ArrayLike<number>, material: LineMaterial): LineSegments2 {
  const g = new LineSegmentsGeometry();
  g.setPositions(positions instanceof Float32Array ? positions : Array.from(positions));
  const l = new LineSegments2(g, material);
  if (material.dashed) l.computeLineDistances();
  return l;
}

/**
 * Moves the segments of a fat-line drawing made by `fatLines` to new positions of the same count, in the
 * buffers it already has, so that a drawing redrawn many times a second allocates nothing new on the GPU.
 * With `flatZ` the positions are x, y pairs, all at that height.
 */
export function moveFatLines(line: LineSegments2, positions: ArrayLike<number>, flatZ?: number): void {
  const geo = line.geometry;
  const start = geo.attributes.instanceStart as InterleavedBufferAttribute;
  const array = start.data.array as Float32Array;
  const n = flatZ === undefined ? positions.length : (positions.length / 2) * 3;
  if (array.length !== n) throw new Error('moveFatLines: the segment count changed');
  if (flatZ === undefined) array.set(positions);
  // flat drawings give x, y pairs: written straight into the buffer, with no copy per move to collect
  else
    for (let i = 0, j = 0; j < n; i += 2, j += 3) {
      array[j] = positions[i];
      array[j + 1] = positions[i + 1];
      array[j + 2] = flatZ;
    }
  start.data.needsUpdate = true;
  geo.computeBoundingBox();
  geo.computeBoundingSphere();
  const dist = geo.attributes.instanceDistanceStart as InterleavedBufferAttribute | undefined;
  if (!dist) return;
  // the running lengths a dashed line is measured along, as computeLineDistances gives them
  const d = dist.data.array as Float32Array;
  for (let i = 0, j = 0; i < array.length; i += 6, j += 2) {
    d[j] = j === 0 ? 0 : d[j - 1];
    const dx = array[i] - array[i + 3];
    const dy = array[i + 1] - array[i + 4];
    const dz = array[i + 2] - array[i + 5];
    d[j + 1] = d[j] + Math.sqrt(dx * dx + dy * dy + dz * dz);
  }
  dist.data.needsUpdate = true;
}

/** A polyline's points (x, y, z each) as segments between consecutive points; closed adds the last to first. */
export function polylineSegments(points: ArrayLike<number>, closed = false): Float32Array {
  const n = Math.floor(points.length / 3);
  const segs = Math.max(0, closed && n > 2 ? n : n - 1);
  const out = new Float32Array(segs * 6);
  for (let i = 0; i < segs; i++) {
    const j = (i + 1) % n;
    for (let k = 0; k < 3; k++) {
      out[i * 6 + k] = points[i * 3 + k];
      out[i * 6 + 3 + k] = points[j * 3 + k];
    }
  }
  return out;
}
