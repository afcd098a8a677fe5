// The holes of a mesh: its boundary loops (closed chains of edges used by one triangle only), counted
// and closed by fans that face the same way as the triangles around them.
import { triangleIndexCount, type Mesh } from './mesh';
import { boundaryEdges } from './topology';

interface Chain {
  vertices: number[];
  /** The chain comes back to its first vertex; one that does not is a boundary the mesh leaves unfinished. */
  closed: boolean;
}

/**
 * The boundary chains of at least 3 vertices. Each boundary edge a → b of a triangle links b back to a,
 * so a chain runs against the triangles around the hole, and a fan over it faces the way they do.
 *
 * Where two holes touch at one vertex, that vertex has two links out. Each link is followed once, and a walk
 * that passes a vertex twice is cut there into simple loops, so touching holes are two loops, each of which
 * a fan closes, rather than one figure of eight.
 */
function boundaryChains(mesh: Mesh): Chain[] {
  const idx = mesh.indices;
  const n = triangleIndexCount(mesh);
  const boundary = boundaryEdges(mesh);
  const next = new Map<number, number[]>();
  for (let t = 0; t < n; t += 3) {
    for (let k = 0; k < 3; k++) {
      if (!boundary[t + k]) continue;
      const from = idx[t + ((k + 1) % 3)];
      const links = next.get(from);
      if (links) links.push(idx[t + k]);
      else next.set(from, [idx[t + k]]);
    }
  }
  const into = new Map<number, number>();
  for (const links of next.values()) for (const w of links) into.set(w, (into.get(w) ?? 0) + 1);
  const used = new Map<number, number>();
  const chains: Chain[] = [];
  const keep = (vertices: number[], closed: boolean) => {
    if (vertices.length >= 3) chains.push({ vertices, closed });
  };
  // a boundary that does not close is walked from its head, so it is found whole
  const heads = [...next.keys()].filter((v) => next.get(v)!.length > (into.get(v) ?? 0));
  for (const start of [...heads, ...next.keys()]) {
    const links = next.get(start)!;
    while ((used.get(start) ?? 0) < links.length) {
      // the walk so far, cut back each time it returns to a vertex on it
      const path: number[] = [start];
      const at = new Map<number, number>([[start, 0]]);
      let v = start;
      let closed = false;
      for (;;) {
        const out = next.get(v);
        const taken = used.get(v) ?? 0;
        if (!out || taken >= out.length) break;
        used.set(v, taken + 1);
        v = out[taken];
        const seenAt = at.get(v);
        if (seenAt === undefined) {
          at.set(v, path.length);
          path.push(v);
          continue;
        }
        if (seenAt === 0) {
          closed = true;
          break;
        }
        // a loop that leaves the walk and comes back at v
        const loop = path.splice(seenAt + 1);
        loop.forEach((w) => at.delete(w));
        keep([v, ...loop], true);
      }
      keep(path, closed);
    }
  }
  return chains;
}

/** The number of boundary loops. */
export function holeCount(mesh: Mesh): number {
  return boundaryChains(mesh).length;
}

export interface FillReport {
  mesh: Mesh;
  /** Loops closed by a fan. */
  filled: number;
  /** Loops left open: longer than the limit, or chains that do not close on themselves. */
  open: number;
}

/**
 * Each loop of at most `maxEdges` vertices gets a vertex at the mean of its vertices and a fan of
 * triangles (loop[i], loop[i + 1], centre) around it; the counts say how many were closed and how many not.
 */
export function fillHolesReport(mesh: Mesh, maxEdges = 5000): FillReport {
  const chains = boundaryChains(mesh);
  const loops = chains.filter((c) => c.closed && c.vertices.length <= maxEdges).map((c) => c.vertices);
  const vertices = Math.floor(mesh.positions.length / 3);
  const n = triangleIndexCount(mesh);
  const positions = new Float32Array((vertices + loops.length) * 3);
  positions.set(mesh.positions.subarray(0, vertices * 3));
  const added = loops.reduce((sum, loop) => sum + loop.length * 3, 0);
  const indices = new Uint32Array(n + added);
  indices.set(mesh.indices.subarray(0, n));
  let at = n;
  loops.forEach((loop, i) => {
    const centre = vertices + i;
    for (let k = 0; k < 3; k++) {
      let sum = 0;
      for (const v of loop) sum += mesh.positions[v * 3 + k];
      positions[centre * 3 + k] = sum / loop.length;
    }
    for (let j = 0; j < loop.length; j++) {
      indices[at++] = loop[j];
      indices[at++] = loop[(j + 1) % loop.length];
      indices[at++] = centre;
    }
  });
  return { mesh: { positions, indices }, filled: loops.length, open: chains.length - loops.length };
}

/** The mesh with its holes of at most `maxEdges` vertices closed. */
export function fillHoles(mesh: Mesh, maxEdges = 5000): Mesh {
  return fillHolesReport(mesh, maxEdges).mesh;
}

/** The toast after filling: the holes closed, and apart from them those left open. */
export function fillHolesMessage(
  report: Pick<FillReport, 'filled' | 'open'>,
  format = (n: number) => n.toLocaleString(),
): string {
  const filled = `Filled ${format(report.filled)} hole(s)`;
  return report.open > 0 ? `${filled}, ${format(report.open)} left open (too large to fill)` : filled;
}
