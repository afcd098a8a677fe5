// The preview of a cage whose faces and creases stay while its vertices move (a manipulator drag): the
// structure is planned once, and a move recomputes only the subdivision points, poles, patch points and
// seam normals that the moved vertices reach, with the very arithmetic of the full computation. A closed
// cage without creases whose faces are subdivided is planned from its own topology alone.
import { cleanCage, creaseSet, finalPoints, needsSteps, planPatches, polesOf, type PatchPlan } from './patches';
import {
  cornerPole,
  flattenAround,
  interiorPoles,
  patchPoles,
  poleTables,
  rawEdgePole,
  slotOf,
  type PoleTables,
} from './poles';
import { SmoothTwice } from './smooth';
import { flat, reach, stepMove } from './subdivide';
import { evalPatch, patchTriangles, seamGroups, smoothGroup, type SeamGroups } from './tessellate';
import { Topo } from './topo';
import type { CageData, Patches, Tess, V3 } from './types';

/** The patches of a closed cage without creases that is subdivided, from its own topology; else null. */
function smoothOf(cage: CageData): { smooth: SmoothTwice; face: number[] } | null {
  const { faces, source } = cleanCage(cage);
  if (faces.length === 0) return null;
  const topo = new Topo(cage.verts.length, faces, creaseSet(cage.creases));
  const smooth = needsSteps(topo) ? SmoothTwice.of(topo, flat(cage.verts), true) : null;
  if (!smooth) return null;
  const face: number[] = [];
  faces.forEach((f, fi) => {
    for (let k = 0; k < 4 * f.length; k++) face.push(source[fi]);
  });
  return { smooth, face };
}

export class LivePreview {
  private readonly smooth: SmoothTwice | null;
  private readonly plan: PatchPlan | null;
  /** The cage's points at every level, the caller's first. */
  private readonly levels: Float64Array[];
  private readonly tables: PoleTables | null;
  /** The poles, 48 numbers a patch. */
  readonly poles: Float64Array;
  readonly face: number[];
  readonly tess: Tess;
  /** The normals before the seams share them. */
  private readonly raw: Float32Array;
  /**
   * The seam group of each point, -1 for none: found by position once, at the press. Patches that share an
   * edge give equal points along it whatever the move, so only accidental meetings of far-apart surface
   * could group differently from a fresh grouping.
   */
  private readonly groupOf: Int32Array;
  private readonly groups: SeamGroups;
  private readonly cosMax: number;

  constructor(
    cage: CageData,
    readonly res: number,
    maxDeg = 6,
  ) {
    const smooth = smoothOf(cage);
    const plan = smooth ? null : planPatches(cage);
    this.smooth = smooth?.smooth ?? null;
    this.plan = plan;
    this.cosMax = Math.cos((maxDeg * Math.PI) / 180);
    this.levels = plan ? finalPoints(plan, cage.verts) : [flat(cage.verts)];
    this.tables = plan ? poleTables(plan.poles, this.levels[this.levels.length - 1]) : null;
    this.face = smooth?.face ?? plan?.face ?? [];
    const np = this.face.length;
    this.poles = new Float64Array(48 * np);
    if (plan && this.tables) for (let fi = 0; fi < np; fi++) patchPoles(plan.poles, this.tables, fi, this.poles);
    if (this.smooth) for (let q = 0; 4 * q < np; q++) this.smooth.quadPatches(q, this.poles, 4 * q);
    const n = np * (res + 1) ** 2;
    this.raw = new Float32Array(3 * n);
    const normals = new Float32Array(3 * n);
    const positions = new Float32Array(3 * n);
    for (let p = 0; p < np; p++) evalPatch(this.poles, p, res, positions, this.raw);
    normals.set(this.raw);
    this.groups = seamGroups(positions);
    this.groupOf = new Int32Array(n).fill(-1);
    const { start, members } = this.groups;
    for (let g = 0; g + 1 < start.length; g++) {
      for (let k = start[g]; k < start[g + 1]; k++) this.groupOf[members[k]] = g;
      smoothGroup(this.groups, g, this.raw, normals, this.cosMax);
    }
    this.tess = { positions, normals, ...patchTriangles(this.face, res) };
  }

  /** The patches as the preview's record. */
  get patches(): Patches {
    return { poles: polesOf(this.poles), face: this.face, levels: this.smooth ? 2 : (this.plan?.steps.length ?? 0) };
  }

  /**
   * Moves cage vertices to new points (`verts` is the whole new point list, `moved` the indices that
   * changed) and updates the poles and the mesh in place; answers the patches that changed, ascending.
   */
  move(verts: readonly V3[], moved: readonly number[]): number[] {
    const list = this.smooth ? this.moveSmooth(verts, moved) : this.movePlanned(verts, moved);
    const { positions, normals } = this.tess;
    const n1 = (this.res + 1) ** 2;
    const groups = new Set<number>();
    for (const p of list) {
      evalPatch(this.poles, p, this.res, positions, this.raw);
      for (let i = 3 * p * n1; i < 3 * (p + 1) * n1; i++) normals[i] = this.raw[i];
      for (let i = p * n1; i < (p + 1) * n1; i++) if (this.groupOf[i] >= 0) groups.add(this.groupOf[i]);
    }
    const { start, members } = this.groups;
    for (const g of groups) {
      for (let k = start[g]; k < start[g + 1]; k++)
        for (let c = 3 * members[k]; c < 3 * members[k] + 3; c++) normals[c] = this.raw[c];
      smoothGroup(this.groups, g, this.raw, normals, this.cosMax);
    }
    return list;
  }

  /** The plan's route of `move`: the patches that changed, their poles written. */
  private movePlanned(verts: readonly V3[], moved: readonly number[]): number[] {
    const plan = this.plan;
    const t = this.tables;
    if (!plan || !t) return [];
    const L = this.levels;
    for (const v of moved) L[0].set(verts[v], 3 * v);
    let dirty: Iterable<number> = moved;
    plan.steps.forEach((s, k) => (dirty = stepMove(s, L[k], L[k + 1], dirty)));
    const P = L[L.length - 1];
    const st = plan.poles;
    const { faces, verts: touched } = reach(st.topo, dirty);
    for (const fi of faces) interiorPoles(st, P, t.interior, fi);
    for (const v of touched) cornerPole(st, P, t, v);
    const slots = new Set<number>();
    for (const fi of faces) for (let k = 0; k < 8; k++) slots.add(st.sideSlots[8 * fi + k]);
    for (const q of slots) rawEdgePole(st, P, t, q);
    for (const v of touched) {
      if (!st.tangent[v]) continue;
      for (const w of st.topo.neighbours(v)) rawEdgePole(st, P, t, slotOf(st, v, w));
      flattenAround(st, t, v);
    }
    const changed = new Set<number>();
    for (const v of touched)
      for (let k = st.topo.vertStart[v]; k < st.topo.vertStart[v + 1]; k++) changed.add(st.topo.vertFace[k]);
    const list = [...changed].sort((a, b) => a - b);
    for (const p of list) patchPoles(st, t, p, this.poles);
    return list;
  }

  /** The route of `move` from the cage's own topology: the patches that changed, their poles written. */
  private moveSmooth(verts: readonly V3[], moved: readonly number[]): number[] {
    const smooth = this.smooth!;
    const P = this.levels[0];
    for (const v of moved) P.set(verts[v], 3 * v);
    const list = smooth.move(P, moved);
    for (const p of list) smooth.patchAt(p, this.poles, p);
    return list;
  }
}
