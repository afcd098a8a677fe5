// The preview of a cage whose faces and creases stay while its vertices move (a manipulator drag): the
// structure is planned once, and a move recomputes only the subdivision points, poles, patch points and
// seam normals that the moved vertices reach, with the very arithmetic of the full computation.
import {
  cornerPole,
  finalPoints,
  flattenAround,
  interiorPoles,
  patchPoles,
  planPatches,
  poleTables,
  rawEdgePole,
  setEdgePole,
  type PatchPlan,
  type PoleTables,
} from './patches';
import { ek } from './key';
import { edgePoint, facePoint, firstFacePoint, vertexPoint, type Step } from './subdivide';
import { evalPatch, patchTriangles, seamGroups, smoothGroup } from './tessellate';
import { at, type Topo } from './topo';
import type { CageData, Patches, Tess, V3 } from './types';

/** The faces at any of the vertices, and all the vertices of those faces (the moved ones included). */
function reach(topo: Topo, moved: Iterable<number>): { faces: Set<number>; verts: Set<number> } {
  const faces = new Set<number>();
  const verts = new Set<number>(moved);
  for (const v of verts) for (const fi of topo.vertFaces[v]) faces.add(fi);
  for (const fi of faces) for (const v of topo.faces[fi]) verts.add(v);
  return { faces, verts };
}

/** Recomputes one subdivision step's points reached by the moved old vertices; the moved new ones. */
function stepMove(s: Step, P: readonly V3[], out: V3[], moved: Iterable<number>): Set<number> {
  const { faces, verts } = reach(s.topo, moved);
  const firstFace = firstFacePoint(s);
  for (const fi of faces) out[firstFace + fi] = facePoint(s, P, fi);
  const next = new Set<number>();
  for (const fi of faces) next.add(firstFace + fi);
  for (const v of verts) {
    out[v] = vertexPoint(s, P, out, v);
    next.add(v);
  }
  const edges = new Set<number>();
  for (const fi of faces) {
    const f = s.topo.faces[fi];
    for (let i = 0; i < f.length; i++) edges.add(s.rank.get(ek(f[i], at(f, i + 1)))!);
  }
  for (const r of edges) {
    out[s.nv + r] = edgePoint(s, P, out, r);
    next.add(s.nv + r);
  }
  return next;
}

export class LivePreview {
  private readonly plan: PatchPlan | null;
  /** The cage's points at every level, the caller's first. */
  private readonly levels: V3[][];
  private readonly tables: PoleTables | null;
  readonly patches: Patches;
  readonly tess: Tess;
  /** The normals before the seams share them. */
  private readonly raw: Float32Array;
  /** The seam group of each point, -1 for none. */
  private readonly groupOf: Int32Array;
  private readonly groups: number[][];
  private readonly cosMax: number;

  constructor(
    cage: CageData,
    readonly res: number,
    maxDeg = 6,
  ) {
    this.plan = planPatches(cage);
    this.cosMax = Math.cos((maxDeg * Math.PI) / 180);
    this.levels = this.plan ? finalPoints(this.plan, cage.verts) : [cage.verts.slice()];
    this.tables = this.plan ? poleTables(this.plan.poles, this.levels[this.levels.length - 1]) : null;
    const plan = this.plan;
    const tables = this.tables;
    this.patches =
      plan && tables
        ? {
            poles: plan.poles.topo.faces.map((_, fi) => patchPoles(plan.poles, tables, fi)),
            face: plan.face,
            levels: plan.steps.length,
          }
        : { poles: [], face: [], levels: 0 };
    const n = this.patches.poles.length * (res + 1) ** 2;
    this.raw = new Float32Array(3 * n);
    const normals = new Float32Array(3 * n);
    const positions = new Float32Array(3 * n);
    this.patches.poles.forEach((P, p) => evalPatch(P, p, res, positions, this.raw));
    normals.set(this.raw);
    this.groups = seamGroups(positions);
    this.groupOf = new Int32Array(n).fill(-1);
    this.groups.forEach((g, k) => {
      for (const i of g) this.groupOf[i] = k;
      smoothGroup(g, this.raw, normals, this.cosMax);
    });
    this.tess = { positions, normals, ...patchTriangles(this.patches.face, res) };
  }

  /**
   * Moves cage vertices to new points (`verts` is the whole new point list, `moved` the indices that
   * changed) and updates the patches and the mesh in place; answers the patches that changed, ascending.
   */
  move(verts: readonly V3[], moved: readonly number[]): number[] {
    const plan = this.plan;
    const t = this.tables;
    if (!plan || !t) return [];
    const L = this.levels;
    for (const v of moved) L[0][v] = verts[v];
    let dirty: Iterable<number> = moved;
    plan.steps.forEach((s, k) => (dirty = stepMove(s, L[k], L[k + 1], dirty)));
    const P = L[L.length - 1];
    const st = plan.poles;
    const { faces, verts: touched } = reach(st.topo, dirty);
    for (const fi of faces) t.interior[fi] = interiorPoles(st, P, fi);
    for (const v of touched) t.corners[v] = cornerPole(st, P, t.interior, v);
    for (const fi of faces) {
      const f = st.topo.faces[fi];
      for (let i = 0; i < 4; i++) {
        const [a, b] = [f[i], at(f, i + 1)];
        setEdgePole(st, t, a, b, rawEdgePole(st, P, t.interior, a, b));
        setEdgePole(st, t, b, a, rawEdgePole(st, P, t.interior, b, a));
      }
    }
    for (const v of touched) {
      if (!st.tangent[v]) continue;
      for (const w of st.around[v]) setEdgePole(st, t, v, w, rawEdgePole(st, P, t.interior, v, w));
      flattenAround(st, t, v);
    }
    const changed = new Set<number>();
    for (const v of touched) for (const fi of st.topo.vertFaces[v]) changed.add(fi);
    const list = [...changed].sort((a, b) => a - b);
    const { positions, normals } = this.tess;
    const n1 = this.res + 1;
    const groups = new Set<number>();
    for (const p of list) {
      this.patches.poles[p] = patchPoles(st, t, p);
      evalPatch(this.patches.poles[p], p, this.res, positions, this.raw);
      const first = p * n1 * n1;
      normals.set(this.raw.subarray(3 * first, 3 * (first + n1 * n1)), 3 * first);
      for (let i = first; i < first + n1 * n1; i++) if (this.groupOf[i] >= 0) groups.add(this.groupOf[i]);
    }
    for (const g of groups) {
      const members = this.groups[g];
      for (const i of members) normals.set(this.raw.subarray(3 * i, 3 * i + 3), 3 * i);
      smoothGroup(members, this.raw, normals, this.cosMax);
    }
    return list;
  }
}
