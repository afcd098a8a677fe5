// Mending a scan's topology so its holes close: edges of three or more triangles are split into pairs, and the triangles of each connected piece are turned to agree with their neighbours.
import { triangleIndexCount, type Mesh } from './mesh';

export interface MendReport {
  mesh: Mesh;
  /** Edges that three or more triangles used, split so that each pair of them has an edge of its own. */
  split: number;
  /** Triangles turned over to agree with their neighbours. */
  turned: number;
  /**
   * Edges of three or more triangles left as they are: in a closed mesh they are where parts touch, and no
   * solid can be made of the mesh (Mesh to Solid refuses it).
   */
  crowded: number;
}

type Use = { t: number; k: number };

/** The uses of each undirected edge of the mesh (triangle and its side from that corner), keyed by its two vertices. */
function edgeUses(mesh: Mesh): Map<number, Use[]> {
  const n = triangleIndexCount(mesh) / 3;
  const idx = mesh.indices;
  const vertices = Math.floor(mesh.positions.length / 3);
  const edges = new Map<number, Use[]>();
  for (let t = 0; t < n; t++) {
    for (let k = 0; k < 3; k++) {
      const a = idx[t * 3 + k],
        b = idx[t * 3 + ((k + 1) % 3)];
      const key = Math.min(a, b) * vertices + Math.max(a, b);
      const list = edges.get(key);
      if (list) list.push({ t, k });
      else edges.set(key, [{ t, k }]);
    }
  }
  return edges;
}

function normalOf(mesh: Mesh, t: number): [number, number, number] {
  const p = mesh.positions;
  const [a, b, c] = [0, 1, 2].map((k) => mesh.indices[t * 3 + k] * 3);
  const u = [p[b] - p[a], p[b + 1] - p[a + 1], p[b + 2] - p[a + 2]];
  const v = [p[c] - p[a], p[c + 1] - p[a + 1], p[c + 2] - p[a + 2]];
  const n: [number, number, number] = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
  const l = Math.hypot(n[0], n[1], n[2]);
  return l > 0 ? [n[0] / l, n[1] / l, n[2] / l] : [0, 0, 0];
}

/**
 * The pairs of an edge's triangles that keep it, best first: two that run the edge in opposite directions when
 * there are such, and among those the pair whose surfaces continue most smoothly (the one a scan's surface most
 * likely is). Four triangles on an edge (two surfaces touching along it) become two pairs; a triangle left over
 * lets go of the edge.
 */
function keptPairs(mesh: Mesh, uses: readonly Use[]): [Use, Use][] {
  const from = (u: Use) => mesh.indices[u.t * 3 + u.k];
  const normals = uses.map((u) => normalOf(mesh, u.t));
  const scored: { i: number; j: number; score: number }[] = [];
  for (let i = 0; i < uses.length; i++) {
    for (let j = i + 1; j < uses.length; j++) {
      const opposite = from(uses[i]) !== from(uses[j]);
      const [na, nb] = [normals[i], normals[j]];
      // opposite runs agree on the surface's side, so their normals should point alike
      const along = na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2];
      scored.push({ i, j, score: (opposite ? 10 : 0) + (opposite ? along : -along) });
    }
  }
  scored.sort((a, b) => b.score - a.score || a.i - b.i || a.j - b.j);
  const taken = new Uint8Array(uses.length);
  const pairs: [Use, Use][] = [];
  for (const { i, j } of scored) {
    if (taken[i] || taken[j]) continue;
    taken[i] = taken[j] = 1;
    pairs.push([uses[i], uses[j]]);
  }
  return pairs;
}

/**
 * The mesh with each edge shared by at most two triangles (an edge of three or more is split into pairs, each
 * with vertices of its own there) and its triangles turned to agree: across every shared edge the two
 * triangles run it in opposite directions. A closed piece is turned to face outwards; an open one keeps the
 * way most of its triangles faced. A piece that cannot agree (a Möbius strip) keeps what it cannot mend.
 */
export function mendTopology(mesh: Mesh): MendReport {
  const n = triangleIndexCount(mesh) / 3;
  const idx = mesh.indices;
  const vertices = Math.floor(mesh.positions.length / 3);
  const edges = edgeUses(mesh);
  // each vertex gets one copy per fan of triangles joined around it by shared edges (corners joined in a forest)
  const parent = new Int32Array(n * 3);
  for (let c = 0; c < parent.length; c++) parent[c] = c;
  const root = (c: number): number => {
    while (parent[c] !== c) c = parent[c] = parent[parent[c]];
    return c;
  };
  const cornerOf = (t: number, v: number) => {
    for (let k = 0; k < 3; k++) if (idx[t * 3 + k] === v) return t * 3 + k;
    return -1;
  };
  const join = (t: number, u: number, v: number) => {
    const there = cornerOf(u, v);
    if (there >= 0) parent[root(there)] = root(cornerOf(t, v));
  };
  // an edge of three or more triangles is split only where an open boundary runs into it: in a closed mesh
  // (two bodies touching along an edge) splitting would only open it
  const open = new Uint8Array(vertices);
  for (const uses of edges.values()) {
    if (uses.length !== 1) continue;
    const { t, k } = uses[0];
    open[idx[t * 3 + k]] = open[idx[t * 3 + ((k + 1) % 3)]] = 1;
  }
  // a run of such edges that reaches the boundary is split all along
  const crowded = [...edges.values()].filter((uses) => uses.length > 2);
  for (let grown = true; grown;) {
    grown = false;
    for (const uses of crowded) {
      const { t, k } = uses[0];
      const [a, b] = [idx[t * 3 + k], idx[t * 3 + ((k + 1) % 3)]];
      if (open[a] !== open[b]) {
        open[a] = open[b] = 1;
        grown = true;
      }
    }
  }
  // partner[3t + k]: the triangle across the edge from corner k to k + 1, or -1
  const partner = new Int32Array(n * 3).fill(-1);
  let split = 0;
  let crowdedLeft = 0;
  for (const uses of edges.values()) {
    if (uses.length < 2) continue;
    if (uses.length > 2) {
      const { t, k } = uses[0];
      const ends = [idx[t * 3 + k], idx[t * 3 + ((k + 1) % 3)]];
      if (!open[ends[0]] && !open[ends[1]]) {
        for (const u of uses) for (const v of ends) join(t, u.t, v);
        crowdedLeft++;
        continue;
      }
      split++;
    }
    for (const [a, b] of uses.length === 2 ? [[uses[0], uses[1]]] : keptPairs(mesh, uses)) {
      partner[a.t * 3 + a.k] = b.t;
      partner[b.t * 3 + b.k] = a.t;
    }
  }

  for (let t = 0; t < n; t++) {
    for (let k = 0; k < 3; k++) {
      const u = partner[t * 3 + k];
      if (u < 0) continue;
      // the edge k → k + 1 joins the fans of both its ends
      for (const v of [idx[t * 3 + k], idx[t * 3 + ((k + 1) % 3)]]) join(t, u, v);
    }
  }
  const copyOf = new Map<number, number>();
  const firstRoot = new Int32Array(vertices).fill(-1);
  const extra: number[] = [];
  const indices = new Uint32Array(n * 3);
  for (let c = 0; c < n * 3; c++) {
    const v = idx[c];
    const r = root(c);
    if (firstRoot[v] < 0 || firstRoot[v] === r) {
      firstRoot[v] = r;
      indices[c] = v;
      continue;
    }
    let w = copyOf.get(r);
    if (w === undefined) {
      w = vertices + extra.length / 3;
      copyOf.set(r, w);
      extra.push(mesh.positions[v * 3], mesh.positions[v * 3 + 1], mesh.positions[v * 3 + 2]);
    }
    indices[c] = w;
  }
  const positions = new Float32Array(vertices * 3 + extra.length);
  positions.set(mesh.positions.subarray(0, vertices * 3));
  positions.set(extra, vertices * 3);

  const turn = orientation(indices, partner, positions, n);
  let turned = 0;
  for (let t = 0; t < n; t++) {
    if (!turn[t]) continue;
    turned++;
    const b = indices[t * 3 + 1];
    indices[t * 3 + 1] = indices[t * 3 + 2];
    indices[t * 3 + 2] = b;
  }
  return { mesh: { positions, indices }, split, turned, crowded: crowdedLeft };
}

/** Which triangles to turn, piece by piece, so neighbours agree (breadth first from each piece's first triangle). */
function orientation(idx: Uint32Array, partner: Int32Array, p: Float32Array, n: number): Uint8Array {
  const turn = new Uint8Array(n);
  const seen = new Uint8Array(n);
  const queue = new Int32Array(n);
  // the direction a triangle runs the edge a → b: 1 along, 0 against, -1 when it lacks the edge
  const runs = (t: number, a: number, b: number) => {
    for (let k = 0; k < 3; k++) {
      if (idx[t * 3 + k] === a && idx[t * 3 + ((k + 1) % 3)] === b) return 1;
      if (idx[t * 3 + k] === b && idx[t * 3 + ((k + 1) % 3)] === a) return 0;
    }
    return -1;
  };
  for (let seed = 0; seed < n; seed++) {
    if (seen[seed]) continue;
    let head = 0,
      tail = 0;
    queue[tail++] = seed;
    seen[seed] = 1;
    let closed = true;
    while (head < tail) {
      const t = queue[head++];
      for (let k = 0; k < 3; k++) {
        const u = partner[t * 3 + k];
        if (u < 0) {
          closed = false;
          continue;
        }
        if (seen[u]) continue;
        const a = idx[t * 3 + k],
          b = idx[t * 3 + ((k + 1) % 3)];
        const along = runs(u, a, b);
        if (along < 0) continue;
        // u must run the edge against t as t is finally turned
        turn[u] = turn[t] ^ along;
        seen[u] = 1;
        queue[tail++] = u;
      }
    }
    const piece = queue.subarray(0, tail);
    let flipAll: boolean;
    if (closed) {
      let volume = 0;
      for (const t of piece) {
        const [a, b, c] = turn[t]
          ? [idx[t * 3] * 3, idx[t * 3 + 2] * 3, idx[t * 3 + 1] * 3]
          : [idx[t * 3] * 3, idx[t * 3 + 1] * 3, idx[t * 3 + 2] * 3];
        volume +=
          p[a] * (p[b + 1] * p[c + 2] - p[b + 2] * p[c + 1]) -
          p[a + 1] * (p[b] * p[c + 2] - p[b + 2] * p[c]) +
          p[a + 2] * (p[b] * p[c + 1] - p[b + 1] * p[c]);
      }
      flipAll = volume < 0;
    } else {
      let turning = 0;
      for (const t of piece) turning += turn[t];
      flipAll = turning * 2 > piece.length;
    }
    if (flipAll) for (const t of piece) turn[t] ^= 1;
  }
  return turn;
}

/** The edges of three or more triangles in a mesh, and the parts that meet at them. */
export interface TouchingParts {
  crowded: number;
  /** The triangle counts of the parts with a triangle on such an edge, largest first. */
  parts: number[];
}

/**
 * Where the parts of a mesh touch: its edges of three or more triangles, and its parts (triangles joined across
 * edges of two) that have a triangle on one. Repair leaves such edges where they close no hole, and no solid
 * can be made of the mesh until the parts stand apart.
 */
export function touchingParts(mesh: Mesh): TouchingParts {
  const n = triangleIndexCount(mesh) / 3;
  const edges = new Map<number, number[]>();
  for (const [key, uses] of edgeUses(mesh))
    edges.set(
      key,
      uses.map((u) => u.t),
    );
  const parent = new Int32Array(n);
  for (let t = 0; t < n; t++) parent[t] = t;
  const root = (t: number): number => {
    while (parent[t] !== t) t = parent[t] = parent[parent[t]];
    return t;
  };
  for (const on of edges.values()) if (on.length === 2) parent[root(on[0])] = root(on[1]);
  const size = new Map<number, number>();
  for (let t = 0; t < n; t++) size.set(root(t), (size.get(root(t)) ?? 0) + 1);
  let crowded = 0;
  const touching = new Set<number>();
  for (const on of edges.values()) {
    if (on.length < 3) continue;
    crowded++;
    for (const t of on) touching.add(root(t));
  }
  return { crowded, parts: [...touching].map((r) => size.get(r)!).sort((a, b) => b - a) };
}

/** What Mesh to Solid says of a mesh whose parts touch: where, and what the user can still do about it. */
export function touchingPartsMessage(touch: TouchingParts, grouped: (n: number) => string): string {
  const shown = touch.parts.slice(0, 3).map(grouped);
  const sizes = [shown.slice(0, -1).join(', '), shown.at(-1)].filter(Boolean).join(' and ');
  const of = touch.parts.length > shown.length ? 'the largest three of' : 'of';
  const where =
    touch.parts.length < 2
      ? `where a part of ${sizes} triangles touches itself - move its sides apart`
      : `where ${grouped(touch.parts.length)} of its parts touch (${of} ${sizes} triangles) - move them apart or remove one`;
  return `The mesh has ${grouped(touch.crowded)} edge(s) of three or more triangles, ${where}`;
}
