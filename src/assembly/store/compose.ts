// Composing the assembly's top level: every shown occurrence's bodies baked into place, put into the part
// store as its result, so the 3D view, the visual styles and the studio work on an assembly unchanged.
import type { BodyInfo, RebuildResult } from '../../kernel/bundle';
import type { BodyMesh } from '../../kernel/meshBlob';
import { useStore } from '../../model/store';
import { bodyLook } from '../../model/appearances';
import { asmTop, setBodyMap, setWorking, useAsm, working } from './core';
import type { BodyRef } from './state';

interface Baked {
  res: RebuildResult;
  T: string;
  /** Null where the result has no mesh for a body. */
  bodies: ({ info: BodyInfo; mesh: BodyMesh } | null)[];
}

// per occurrence: reused while its component's result and its placement are the same
const baked = new Map<string, Baked>();

/** True while `compose` writes into the part store (its appearance table is then not the user's change). */
export function isComposing(): boolean {
  return working().composing;
}

/** Every (x, y, z) of a packed list moved by a placement: points by all of it, directions (w = 0) by its rotation. */
function moved(src: Float32Array, T: readonly number[], w: 0 | 1): Float32Array {
  const out = new Float32Array(src.length);
  for (let i = 0; i + 2 < src.length; i += 3) {
    const x = src[i],
      y = src[i + 1],
      z = src[i + 2];
    out[i] = T[0] * x + T[4] * y + T[8] * z + w * T[12];
    out[i + 1] = T[1] * x + T[5] * y + T[9] * z + w * T[13];
    out[i + 2] = T[2] * x + T[6] * y + T[10] * z + w * T[14];
  }
  return out;
}

type P3 = [number, number, number];
const one = (p: readonly number[], T: readonly number[], w: 0 | 1): P3 => [
  T[0] * p[0] + T[4] * p[1] + T[8] * p[2] + w * T[12],
  T[1] * p[0] + T[5] * p[1] + T[9] * p[2] + w * T[13],
  T[2] * p[0] + T[6] * p[1] + T[10] * p[2] + w * T[14],
];

function boxOf(positions: Float32Array): BodyInfo['bbox'] | null {
  if (positions.length < 3) return null;
  const b: BodyInfo['bbox'] = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
  for (let i = 0; i + 2 < positions.length; i += 3) {
    for (let k = 0; k < 3; k++) {
      const v = positions[i + k];
      if (v < b[k]) b[k] = v;
      if (v > b[k + 3]) b[k + 3] = v;
    }
  }
  return b;
}

/** A body moved by a placement: points by the whole transform, directions by its rotation. */
export function bakeBody(info: BodyInfo, mesh: BodyMesh, T: readonly number[]): { info: BodyInfo; mesh: BodyMesh } {
  const positions = moved(mesh.positions, T, 1);
  const out: BodyMesh = {
    positions,
    normals: moved(mesh.normals, T, 0),
    indices: mesh.indices,
    triFace: mesh.triFace,
    faces: mesh.faces.map((f) => ({
      ...f,
      center: one(f.center, T, 1),
      axisPt: one(f.axisPt, T, 1),
      dir: one(f.dir, T, 0),
    })),
    edges: mesh.edges.map((e) => moved(e, T, 1)),
  };
  return {
    info: { ...info, cog: one(info.cog, T, 1), bbox: boxOf(positions) ?? info.bbox },
    mesh: out,
  };
}

/** The composed key of a body: its occurrence, "/" and the body's own key (its index without one). */
export function composedKey(occ: string, info: Pick<BodyInfo, 'key'>, index: number): string {
  return `${occ}/${info.key || index}`;
}

/** Builds the composed picture of the top level and puts it into the part store. */
export function compose(): void {
  const s = useAsm.getState();
  if (!s.doc || !asmTop()) return;
  const comps = new Map(s.doc.components.map((c) => [c.id, c]));
  const bodies: BodyInfo[] = [];
  const meshes: BodyMesh[] = [];
  const map: BodyRef[] = [];
  const looks: Record<string, string> = {};
  const shown = new Set<string>();
  for (const o of s.doc.occurrences) {
    const comp = comps.get(o.comp);
    const res = s.results[o.comp]?.res;
    if (o.hidden || !comp || !res) continue;
    shown.add(o.id);
    const Tkey = o.T.join(',');
    let bake = baked.get(o.id);
    if (!bake || bake.res !== res || bake.T !== Tkey) {
      bake = {
        res,
        T: Tkey,
        bodies: res.bodies.map((info, i) => (res.meshes[i] ? bakeBody(info, res.meshes[i], o.T) : null)),
      };
      baked.set(o.id, bake);
    }
    const hidden = new Set(comp.part.hiddenBodies ?? []);
    const table = comp.part.appearances ?? {};
    bake.bodies.forEach((b, i) => {
      if (hidden.has(i) || !b) return;
      const key = composedKey(o.id, res.bodies[i], i);
      bodies.push({ ...b.info, key });
      meshes.push(b.mesh);
      const look = bodyLook(table, res.bodies, i);
      if (look !== undefined) looks[key] = look;
      map.push({ occ: o.id, body: i });
    });
  }
  for (const id of [...baked.keys()]) if (!shown.has(id)) baked.delete(id);
  setBodyMap(map);
  const part = useStore.getState();
  const changedLooks = JSON.stringify(looks) !== JSON.stringify(part.appearances);
  setWorking({ composing: true });
  try {
    part.showComposed({ features: [], bodies, meshes }, changedLooks ? looks : undefined);
  } finally {
    setWorking({ composing: false });
  }
}

/** Forgets every baked body (another assembly is open). */
export function clearBakes(): void {
  baked.clear();
}
