// The tool-tip scenes of the mesh tools: a mesh as the Mesh tab gets it (one of its own primitives, made
// rough or broken the way a scan comes in) and the same mesh after the tab's operation on it.
import { primitive, mirrored, type PrimKind } from '../../src/mesh/create';
import { decimate, fillHoles, planeCut, repair, smooth, transform, weld, type Mesh } from '../../src/mesh/ops';
import { cutPlane } from '../../src/mesh/actions';
import { MESH_TOOLS } from '../../src/mesh/tips';
import type { V3 } from '../../src/model/types';
import type { TipTool } from './tools';

/** A mesh tool's scene: the meshes before the tool and after it (no part features). */
export interface MeshTip extends TipTool {
  scans: { before: Mesh[]; after: Mesh[] };
}

const GREY = '#c8ccd4';

const prim = (kind: PrimKind, size: V3, segments: number, pos: V3 = [0, 0, 0], rot: V3 = [0, 0, 0]): Mesh =>
  weld(primitive({ kind, size, pos, rot, segments, color: GREY }));

/** A number in −1…1 fixed by a point, so vertices shared by triangles move together. */
function noiseAt(p: V3): number {
  const s = Math.sin(p[0] * 12.9898 + p[1] * 78.233 + p[2] * 37.719) * 43758.5453;
  return 2 * (s - Math.floor(s)) - 1;
}

/** Each vertex moved along its direction from the origin by up to `amount` mm: the grain of a scan. */
const rough = (m: Mesh, amount: number): Mesh =>
  transform(m, (p) => {
    const r = Math.hypot(...p) || 1;
    const k = 1 + (amount * noiseAt(p)) / r;
    return [p[0] * k, p[1] * k, p[2] * k];
  });

/** The triangles whose middle this test keeps. */
function keepTriangles(m: Mesh, keep: (c: V3) => boolean): Mesh {
  const p = m.positions;
  const out: number[] = [];
  for (let t = 0; t + 2 < m.indices.length; t += 3) {
    const v = [m.indices[t], m.indices[t + 1], m.indices[t + 2]];
    const c = [0, 1, 2].map((k) => (p[v[0] * 3 + k] + p[v[1] * 3 + k] + p[v[2] * 3 + k]) / 3) as V3;
    if (keep(c)) out.push(...v);
  }
  return { ...m, indices: Uint32Array.from(out) };
}

/** Several meshes as one, as a file with loose pieces holds them. */
function joined(parts: Mesh[]): Mesh {
  const positions: number[] = [];
  const indices: number[] = [];
  for (const m of parts) {
    const base = positions.length / 3;
    positions.push(...m.positions);
    for (const i of m.indices) indices.push(i + base);
  }
  return { positions: Float32Array.from(positions), indices: Uint32Array.from(indices) };
}

/** A small bent quad of two triangles about a point, the size of the stray bits a scanner picks up. */
function flake(p: V3): Mesh {
  const [x, y, z] = p;
  const positions = [x - 2, y, z, x + 2, y - 1, z + 1, x + 1, y + 2, z - 1, x - 1, y + 3, z + 2];
  return { positions: Float32Array.from(positions), indices: Uint32Array.from([0, 1, 2, 0, 2, 3]) };
}

const tip = (key: string, before: Mesh[], after: Mesh[]): MeshTip => ({
  key,
  before: [],
  added: [],
  scans: { before, after },
});

export async function meshTips(): Promise<MeshTip[]> {
  const T = MESH_TOOLS;
  const ball = prim('sphere', [40, 40, 40], 32);
  // flakes of scan noise floating beside the ball: each far below the share of triangles a piece must keep
  const specks = (
    [
      [26, 12, 4],
      [-24, -16, 10],
      [8, 27, -12],
      [-10, 22, 20],
      [22, -20, -14],
    ] as V3[]
  ).map(flake);
  const scan = joined([ball, ...specks]);
  const grainy = rough(prim('sphere', [40, 40, 40], 40), 0.7);
  const dense = prim('torus', [40, 12, 40], 40);
  const holed = keepTriangles(ball, (c) => c[1] < 14 && c[1] > -17);
  const cut = cutPlane('Y', 4, false);
  const cone = prim('cone', [24, 30, 8], 32, [22, 0, 0], [0, 0, -25]);
  const box = prim('box', [30, 20, 20], 4);
  return [
    tip(T['mesh.repair'].key, [scan], [repair(scan)]),
    tip(T['mesh.reduce'].key, [dense], [await decimate(dense, 0.1)]),
    tip(T['mesh.smooth'].key, [grainy], [smooth(grainy, 5)]),
    tip(T['mesh.fillHoles'].key, [holed], [fillHoles(holed)]),
    tip(T['mesh.scale'].key, [box], [transform(box, ([x, y, z]) => [x * 1.5, y * 1.5, z * 1.5])]),
    tip(T['mesh.planeCut'].key, [ball], [planeCut(ball, cut.origin, cut.normal)]),
    tip(T['mesh.mirrorCopy'].key, [cone], [cone, mirrored(cone, 0, 0)]),
  ];
}
