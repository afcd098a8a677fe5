// Lines of constant pixel width (screen-space quads): their materials, kept so a resize reaches them all.
import { LineMaterial } from 'three/addons/lines/LineMaterial.js';
import { LineSegments2 } from 'three/addons/lines/LineSegments2.js';
import { LineSegmentsGeometry } from 'three/addons/lines/LineSegmentsGeometry.js';
import {
  BufferAttribute,
  BufferGeometry,
  Mesh,
  Vector4,
  type InterleavedBufferAttribute,
  type WebGLRenderer,
} from 'three';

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

/**
 * Fat-line materials, one per look (colour, width, dash, opacity, depth test), made once and kept for the
 * view's life, so that a resize can give each the view's new size. Drawers that replace their lines each
 * redraw ask for the same look again and get the same material: a fat-line material is a shader material,
 * and one made anew after its predecessor was disposed would be compiled and linked anew by three.js (its
 * shader cache forgets the code of the last material using it). A drawer's `dispose` of a kept material
 * therefore does nothing; `dispose` of the whole set (the view's end) frees them.
 */
export class LineMaterials {
  private readonly looks = new Map<string, LineMaterial>();
  private width = 1;
  private height = 1;

  make(color: number, width: number, opts: LineOptions = {}): LineMaterial {
    const dashed = !!opts.dashed;
    const depthTest = opts.depthTest ?? true;
    const key = `${color}|${width}|${dashed}|${opts.opacity ?? ''}|${depthTest}`;
    const kept = this.looks.get(key);
    if (kept) return kept;
    const m = new LineMaterial({
      color,
      linewidth: width,
      dashed,
      dashSize: 2,
      gapSize: 1.5,
      transparent: opts.opacity != null,
      opacity: opts.opacity ?? 1,
      depthTest,
    });
    m.toneMapped = false;
    m.resolution.set(this.width, this.height);
    const free = m.dispose.bind(m);
    m.dispose = () => undefined;
    m.userData.free = free;
    this.looks.set(key, m);
    return m;
  }

  /** A material by `make`, under the name the drawing helpers ask for: the set is a line maker itself. */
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
    for (const m of this.looks.values()) m.resolution.set(width, height);
  }

  /** The looks made so far. */
  get count(): number {
    return this.looks.size;
  }

  /** Frees every material (the view is gone). */
  dispose(): void {
    for (const m of this.looks.values()) (m.userData.free as () => void)();
    this.looks.clear();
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

/** The corners of one fat-line segment (x along the line's side, y from the start's cap to the end's) and its triangles. */
const CORNERS = new LineSegmentsGeometry();
const CORNER_POS = CORNERS.attributes.position.array as Float32Array;
const CORNER_UV = CORNERS.attributes.uv.array as Float32Array;
const CORNER_INDEX = Array.from(CORNERS.index!.array);
const viewport = new Vector4();

/**
 * Segments (two points each, x, y, z) drawn with fat-line materials, each as one plain draw: every segment's
 * corners carry its two ends themselves, in place of one instance per segment. Software GL draws an instanced
 * call one instance at a time, so a cage of tens of thousands of edges costs seconds as instances and
 * milliseconds as one draw. The picture is the same. One object per material, all on one geometry, so the same
 * segments drawn in two looks are uploaded once. For lines that are moved in place or dashed use `fatLines`.
 */
export function batchedLines(positions: ArrayLike<number>, ...materials: LineMaterial[]): Mesh[] {
  if (materials.some((m) => m.dashed))
    throw new Error('batchedLines: dashed lines need their running lengths; use fatLines');
  const segs = Math.floor(positions.length / 6);
  const per = CORNER_POS.length / 3;
  const pos = new Float32Array(segs * per * 3);
  const uv = new Float32Array(segs * per * 2);
  const start = new Float32Array(segs * per * 3);
  const end = new Float32Array(segs * per * 3);
  const index = new Uint32Array(segs * CORNER_INDEX.length);
  for (let s = 0; s < segs; s++) {
    const v0 = s * per;
    pos.set(CORNER_POS, v0 * 3);
    uv.set(CORNER_UV, v0 * 2);
    for (let c = 0; c < per; c++)
      for (let k = 0; k < 3; k++) {
        start[(v0 + c) * 3 + k] = positions[s * 6 + k];
        end[(v0 + c) * 3 + k] = positions[s * 6 + 3 + k];
      }
    for (let i = 0; i < CORNER_INDEX.length; i++) index[s * CORNER_INDEX.length + i] = v0 + CORNER_INDEX[i];
  }
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(pos, 3));
  g.setAttribute('uv', new BufferAttribute(uv, 2));
  g.setAttribute('instanceStart', new BufferAttribute(start, 3));
  g.setAttribute('instanceEnd', new BufferAttribute(end, 3));
  g.setIndex(new BufferAttribute(index, 1));
  // the bounds of the segments' ends, not of the unit corners, decide whether the lines are in view
  const ends = new BufferGeometry();
  ends.setAttribute('position', new BufferAttribute(Float32Array.from(positions), 3));
  ends.computeBoundingSphere();
  ends.computeBoundingBox();
  g.boundingSphere = ends.boundingSphere;
  g.boundingBox = ends.boundingBox;
  return materials.map((material) => {
    const m = new Mesh(g, material);
    // as a fat line does: the material measures its width in the pixels of the viewport it is drawn into
    m.onBeforeRender = (renderer: WebGLRenderer) => {
      renderer.getViewport(viewport);
      material.resolution.set(viewport.z, viewport.w);
    };
    // what is picked is decided from the segments by their owner, never from these triangles
    m.raycast = () => undefined;
    return m;
  });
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
