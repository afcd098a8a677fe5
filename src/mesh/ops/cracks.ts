// Cracks: boundary loops of no width, where two rims of a surface run along each other (a seam whose sides
// were divided at different places, or kept apart by Repair where an edge had more than two triangles). A fan
// over one is made of triangles without area, which no solid can be made of; a crack is closed by zipping its
// rims together instead: vertices of one rim at the place of the other's become one, each rim's edges are
// split at the other rim's vertices that lie on them, and then the two rims share every edge.

/** The triangles of a mesh while cracks are zipped. */
export interface Triangles {
  /** Three vertex indices per triangle; zipping replaces some and appends others. */
  tri: number[];
  /** Each boundary edge a → b, as its triangle runs it (key a · vertices + b), with that triangle. */
  owner: Map<number, number>;
  /** The triangles at each vertex of the boundary. */
  around: Map<number, number[]>;
  vertices: number;
}

/** The triangles of an index list, with the boundary edges the flags mark (per corner k of triangle t, 3t + k). */
export function trianglesOf(indices: Uint32Array, count: number, boundary: Uint8Array, vertices: number): Triangles {
  const tri = Array.from(indices.subarray(0, count));
  const owner = new Map<number, number>();
  const around = new Map<number, number[]>();
  for (let c = 0; c < count; c++) {
    if (!boundary[c]) continue;
    const next = c - (c % 3) + ((c + 1) % 3);
    owner.set(tri[c] * vertices + tri[next], Math.floor(c / 3));
    around.set(tri[c], []);
    around.set(tri[next], []);
  }
  for (let c = 0; c < count; c++) around.get(tri[c])?.push(Math.floor(c / 3));
  return { tri, owner, around, vertices };
}

type Point = [number, number, number];
type Corners = [number, number, number];
const at = (p: Float32Array, v: number): Point => [p[v * 3], p[v * 3 + 1], p[v * 3 + 2]];
const distance = (a: Point, b: Point) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

/** Whether the loop encloses no more than a strip `tolerance` wide along its length: its vector area is that small. */
function narrow(loop: readonly number[], p: Float32Array, tolerance: number): boolean {
  const o = at(p, loop[0]);
  let ax = 0,
    ay = 0,
    az = 0,
    length = 0;
  for (let i = 0; i < loop.length; i++) {
    const a = at(p, loop[i]);
    const b = at(p, loop[(i + 1) % loop.length]);
    const u = [a[0] - o[0], a[1] - o[1], a[2] - o[2]];
    const v = [b[0] - o[0], b[1] - o[1], b[2] - o[2]];
    ax += u[1] * v[2] - u[2] * v[1];
    ay += u[2] * v[0] - u[0] * v[2];
    az += u[0] * v[1] - u[1] * v[0];
    length += distance(a, b);
  }
  return Math.hypot(ax, ay, az) / 2 <= (tolerance * length) / 2;
}

/**
 * The candidate lying on the segment a–b within `tolerance`, strictly between its ends (farther than
 * `tolerance` from both), nearest to a; -1 when there is none.
 */
function between(a: Point, b: Point, candidates: readonly number[], p: Float32Array, tolerance: number): number {
  const d = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
  const length = Math.hypot(d[0], d[1], d[2]);
  if (!(length > 2 * tolerance)) return -1;
  let best = -1;
  let bestAlong = Infinity;
  for (const w of candidates) {
    const c = at(p, w);
    const along = ((c[0] - a[0]) * d[0] + (c[1] - a[1]) * d[1] + (c[2] - a[2]) * d[2]) / length;
    if (along <= tolerance || along >= length - tolerance || along >= bestAlong) continue;
    const off = Math.hypot(
      c[0] - a[0] - (d[0] * along) / length,
      c[1] - a[1] - (d[1] * along) / length,
      c[2] - a[2] - (d[2] * along) / length,
    );
    if (off <= tolerance) {
      best = w;
      bestAlong = along;
    }
  }
  return best;
}

/**
 * The loop's vertices that lie within `tolerance` of an earlier one that is not their neighbour on the loop,
 * each with that earlier vertex (itself never one of them).
 */
function coincident(loop: readonly number[], p: Float32Array, tolerance: number): Map<number, number> {
  const into = new Map<number, number>();
  const n = loop.length;
  for (let i = 0; i < n; i++) {
    const v = loop[i];
    if (into.has(v)) continue;
    for (let j = 0; j < i; j++) {
      const u = loop[j];
      const neighbours = j === i - 1 || (i === n - 1 && j === 0);
      if (u === v || neighbours || into.has(u) || distance(at(p, u), at(p, v)) > tolerance) continue;
      into.set(v, u);
      break;
    }
  }
  return into;
}

/**
 * Zips the loop (a boundary loop as `fillHoles` walks it: each step a → b runs along a triangle's edge b → a)
 * when it is a crack, and then changes the triangles and gives true. A loop that does not zip whole (a hole
 * with area, a crack with a hole in it, or one whose zip would leave an edge with more than two triangles)
 * leaves them as they were and gives false.
 */
export function zipCrack(loop: readonly number[], t: Triangles, p: Float32Array, tolerance: number): boolean {
  if (loop.length < 3 || !narrow(loop, p, tolerance)) return false;
  const V = t.vertices;
  const base = t.tri.length / 3;
  const replaced = new Map<number, Corners>();
  const added: Corners[] = [];
  const owners = new Map<number, number>();
  const corners = (k: number): Corners =>
    replaced.get(k) ?? (k < base ? [t.tri[k * 3], t.tri[k * 3 + 1], t.tri[k * 3 + 2]] : added[k - base]);
  const ownerOf = (a: number, b: number) => owners.get(a * V + b) ?? t.owner.get(a * V + b) ?? -1;

  // vertices of one rim at the place of the other's become one
  const into = coincident(loop, p, tolerance);
  const one = (v: number) => into.get(v) ?? v;
  for (const v of into.keys()) {
    for (const k of t.around.get(v) ?? []) {
      const was = corners(k);
      replaced.set(k, was.map(one) as Corners);
      // its boundary edges keep their triangle under the vertices' new names
      for (let n = 0; n < 3; n++) {
        const [a, b] = [was[n], was[(n + 1) % 3]];
        const owner = ownerOf(a, b);
        if (owner < 0) continue;
        owners.set(a * V + b, -1);
        owners.set(one(a) * V + one(b), owner);
      }
    }
  }
  const seq = loop.map(one);
  const candidates = [...new Set(seq)];
  // each vertex splits at most an edge of the other rim: more insertions than that are no crack
  const most = 2 * loop.length + 8;
  for (let i = 0; i < seq.length;) {
    const a = seq[i];
    const b = seq[(i + 1) % seq.length];
    const w = between(at(p, a), at(p, b), candidates, p, tolerance);
    if (w < 0) {
      i++;
      continue;
    }
    if (seq.length - loop.length >= most) return false;
    const k = ownerOf(b, a);
    if (k < 0) return false;
    const c = corners(k);
    const j = [0, 1, 2].find((n) => c[n] === b && c[(n + 1) % 3] === a);
    if (j === undefined) return false;
    const r = c[(j + 2) % 3];
    replaced.set(k, [b, w, r]);
    added.push([w, a, r]);
    owners.set(b * V + a, -1);
    owners.set(b * V + w, k);
    owners.set(w * V + a, base + added.length - 1);
    seq.splice(i + 1, 0, w);
  }
  // zipped when each step of the loop is met once by the same step back
  const steps = new Set<number>();
  for (let i = 0; i < seq.length; i++) {
    const a = seq[i];
    const b = seq[(i + 1) % seq.length];
    if (a === b || steps.has(a * V + b)) return false;
    steps.add(a * V + b);
  }
  for (const s of steps) {
    const a = Math.floor(s / V);
    if (!steps.has((s - a * V) * V + a)) return false;
  }
  // a vertex made one of two must not bring a third triangle to any edge
  const touched = new Map<number, number[]>();
  for (const [v, u] of into) touched.set(u, [...(t.around.get(u) ?? []), ...(t.around.get(v) ?? [])]);
  added.forEach((_, n) => {
    for (const v of corners(base + n)) touched.get(v)?.push(base + n);
  });
  for (const [u, ks] of touched) {
    const uses = new Map<number, number>();
    for (const k of new Set(ks)) {
      const c = corners(k);
      for (let n = 0; n < 3; n++) {
        const [a, b] = [c[n], c[(n + 1) % 3]];
        if (a === u || b === u) uses.set(a * V + b, (uses.get(a * V + b) ?? 0) + 1);
      }
    }
    for (const [key, count] of uses) {
      const a = Math.floor(key / V);
      if (count > 1 || (uses.get((key - a * V) * V + a) ?? 0) > 1) return false;
    }
  }

  for (const [k, c] of replaced) if (k < base) t.tri.splice(k * 3, 3, ...c);
  added.forEach((c, n) => t.tri.push(...(replaced.get(base + n) ?? c)));
  for (const [key, k] of owners) {
    if (k < 0) t.owner.delete(key);
    else t.owner.set(key, k);
  }
  // the crack's edges have two triangles now: none of them is on the boundary any more
  for (const s of steps) {
    const a = Math.floor(s / V);
    t.owner.delete((s - a * V) * V + a);
  }
  for (const [v, u] of into) {
    t.around.set(u, [...(t.around.get(u) ?? []), ...(t.around.get(v) ?? [])]);
    t.around.delete(v);
  }
  added.forEach((_, n) => {
    for (const v of corners(base + n)) t.around.get(v)?.push(base + n);
  });
  return true;
}
