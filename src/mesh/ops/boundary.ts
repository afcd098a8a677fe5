// The holes of a mesh: its boundary loops (closed chains of edges used by one triangle only), counted
// and closed by fans that face the same way as the triangles around them.
import { trianglesOf, zipCrack } from './cracks';
import { triangleIndexCount, type Mesh } from './mesh';
import { repairTolerance } from './repair';
import { boundaryEdges, vertexTriangles } from './topology';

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
function boundaryChains(mesh: Mesh, boundary = boundaryEdges(mesh)): Chain[] {
  const idx = mesh.indices;
  const n = triangleIndexCount(mesh);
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

/** Why a boundary was left open. */
export type OpenKind = 'tooLarge' | 'nonManifold' | 'winding';

export interface FillReport {
  mesh: Mesh;
  /** Loops closed by a fan. */
  filled: number;
  /** Boundaries left open: longer than the limit, or chains that do not close on themselves. */
  open: number;
  /** The open ones by kind. */
  kinds: Record<OpenKind, number>;
}

/**
 * Why a boundary chain that does not come back to its start stops where it does: at an end vertex, an edge of
 * three or more triangles (non-manifold), else two triangles running their shared edge the same way (their
 * windings disagree, so the boundary's links point against each other).
 */
function stopKind(mesh: Mesh, ends: readonly number[], around: ReturnType<typeof vertexTriangles>): OpenKind {
  const idx = mesh.indices;
  let winding = false;
  for (const v of ends) {
    // the uses of each edge at v, and the direction each triangle runs it
    const uses = new Map<number, { n: number; out: number }>();
    for (let i = around.start[v]; i < around.start[v + 1]; i++) {
      const t = around.list[i] * 3;
      for (let k = 0; k < 3; k++) {
        if (idx[t + k] !== v) continue;
        for (const [w, out] of [
          [idx[t + ((k + 1) % 3)], 1],
          [idx[t + ((k + 2) % 3)], 0],
        ]) {
          const e = uses.get(w) ?? { n: 0, out: 0 };
          e.n++;
          e.out += out;
          uses.set(w, e);
        }
      }
    }
    for (const e of uses.values()) {
      if (e.n > 2) return 'nonManifold';
      if (e.n === 2 && e.out !== 1) winding = true;
    }
  }
  return winding ? 'winding' : 'nonManifold';
}

/**
 * Each loop of at most `maxEdges` vertices gets a vertex at the mean of its vertices and a fan of
 * triangles (loop[i], loop[i + 1], centre) around it; the counts say how many were closed and, by kind, how
 * many not. A loop without width (a crack, whose rims run along each other) is zipped shut instead: a fan
 * over it would be triangles of no area, which no solid can be made of.
 */
export function fillHolesReport(mesh: Mesh, maxEdges = 5000): FillReport {
  const boundary = boundaryEdges(mesh);
  const chains = boundaryChains(mesh, boundary);
  const loops = chains.filter((c) => c.closed && c.vertices.length <= maxEdges).map((c) => c.vertices);
  const kinds: Record<OpenKind, number> = { tooLarge: 0, nonManifold: 0, winding: 0 };
  const broken = chains.filter((c) => !c.closed);
  kinds.tooLarge = chains.length - loops.length - broken.length;
  if (broken.length) {
    const around = vertexTriangles(mesh);
    for (const c of broken) kinds[stopKind(mesh, [c.vertices[0], c.vertices[c.vertices.length - 1]], around)]++;
  }
  const vertices = Math.floor(mesh.positions.length / 3);
  const n = triangleIndexCount(mesh);
  const triangles = trianglesOf(mesh.indices, n, boundary, vertices);
  const tolerance = repairTolerance(mesh);
  const fans = loops.filter((loop) => !zipCrack(loop, triangles, mesh.positions, tolerance));
  const positions = new Float32Array((vertices + fans.length) * 3);
  positions.set(mesh.positions.subarray(0, vertices * 3));
  const added = fans.reduce((sum, loop) => sum + loop.length * 3, 0);
  const indices = new Uint32Array(triangles.tri.length + added);
  indices.set(triangles.tri);
  let at = triangles.tri.length;
  fans.forEach((loop, i) => {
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
  return { mesh: { positions, indices }, filled: loops.length, open: chains.length - loops.length, kinds };
}

/** The mesh with its holes of at most `maxEdges` vertices closed. */
export function fillHoles(mesh: Mesh, maxEdges = 5000): Mesh {
  return fillHolesReport(mesh, maxEdges).mesh;
}

const KIND_TEXT: Readonly<Record<OpenKind, string>> = {
  tooLarge: 'too large to fill',
  nonManifold: 'at non-manifold edges',
  winding: 'where neighbouring triangles are wound against each other',
};

/**
 * The toast after filling: the holes closed, and apart from them those left open by kind; Repair mends the
 * two kinds that are not about size.
 */
export function fillHolesMessage(
  report: Pick<FillReport, 'filled' | 'open' | 'kinds'>,
  format = (n: number) => n.toLocaleString(),
): string {
  const filled = `Filled ${format(report.filled)} hole(s)`;
  if (report.open <= 0) return filled;
  const kinds = (Object.keys(KIND_TEXT) as OpenKind[]).filter((k) => report.kinds[k] > 0);
  const why = kinds.map((k) => `${format(report.kinds[k])} ${KIND_TEXT[k]}`).join(', ');
  const mendable = report.kinds.nonManifold + report.kinds.winding > 0;
  return `${filled}, ${format(report.open)} left open (${why})${mendable ? ' - use Repair, then Fill Holes again' : ''}`;
}
