// Small assemblies and rebuild results for the assembly store's tests, and a fresh store around each test.
import type { BodyInfo, RebuildResult } from '../../kernel/bundle';
import type { BodyMesh } from '../../kernel/meshBlob';
import { initialState, useStore } from '../../model/store';
import type { Feature } from '../../model/types';
import {
  IDENTITY,
  type AsmComponent,
  type AsmDoc,
  type Joint,
  type JointType,
  type Occurrence,
} from '../types/records';
import { useAsm } from './core';
import { restoreAsm } from './lifecycle';
import { fingerprint, refresh } from './refresh';
import { emptyAsmState, type CompResult } from './state';

export const feature = (id: string, extra: Record<string, unknown> = {}): Feature =>
  ({ id, name: id, type: 'extrude', ...extra }) as unknown as Feature;

export function component(id: string, name = id, features: Feature[] = [feature(`${id}f`)]): AsmComponent {
  return { id, name, part: { features } };
}

/** A placement moved by (x, y, z). */
export function at(x: number, y = 0, z = 0): number[] {
  const T = [...IDENTITY];
  T[12] = x;
  T[13] = y;
  T[14] = z;
  return T;
}

export function occurrence(id: string, comp: string, T: number[] = at(0), extra: Partial<Occurrence> = {}): Occurrence {
  return { id, comp, name: `${comp}:${id}`, T, ...extra };
}

/** A joint between the two occurrences' own origins, Z up. */
export function joint(id: string, type: JointType, a: string, b: string, extra: Partial<Joint> = {}): Joint {
  const origin = (occ: string) => ({
    occ,
    o: [0, 0, 0] as [number, number, number],
    z: [0, 0, 1] as [number, number, number],
    x: [1, 0, 0] as [number, number, number],
  });
  return { id, name: id, type, a: origin(a), b: origin(b), offset: [0, 0, 0], angle: 0, values: [], ...extra };
}

/** A unit cube's display mesh: 8 corners, 12 triangles, one face record. */
export function cubeMesh(): BodyMesh {
  const p = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1];
  return {
    positions: Float32Array.from(p),
    normals: Float32Array.from(p.map((_, i) => (i % 3 === 2 ? 1 : 0))),
    indices: Uint32Array.from([
      0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7,
    ]),
    triFace: new Uint32Array(12),
    faces: [{ type: 'plane', center: [0.5, 0.5, 1], dir: [0, 0, 1], radius: 0, axisPt: [0, 0, 0] }],
    edges: [Float32Array.from([0, 0, 0, 1, 0, 0])],
  };
}

export function cubeInfo(key = ''): BodyInfo {
  return { volume: 1, area: 6, cog: [0.5, 0.5, 0.5], bbox: [0, 0, 0, 1, 1, 1], surface: false, key };
}

/** A rebuild result of `n` unit cubes, every feature built. */
export function cubes(n = 1, features: Feature[] = []): RebuildResult {
  return {
    features: features.map((f) => ({ id: f.id, ok: true })),
    bodies: Array.from({ length: n }, (_, i) => cubeInfo(`b${i}`)),
    meshes: Array.from({ length: n }, () => cubeMesh()),
  };
}

/** Results that count as built from the components' current parts. */
export function builtResults(doc: AsmDoc, res: Record<string, RebuildResult>): Record<string, CompResult> {
  const out: Record<string, CompResult> = {};
  for (const c of doc.components) if (res[c.id]) out[c.id] = { key: fingerprint(c), res: res[c.id] };
  return out;
}

/** A fresh part store and the given assembly open at its top level, solved, the given components already built. */
export function openAsm(doc: AsmDoc, built: Record<string, RebuildResult> = {}): void {
  useStore.setState(initialState());
  useAsm.setState(emptyAsmState());
  const results = builtResults(doc, built);
  restoreAsm({ doc, editing: null, past: [], future: [], results, status: {}, outdated: [] });
  // solved and composed now rather than after the restore's own microtask
  refresh();
}

export const asmState = () => useAsm.getState();
export const partState = () => useStore.getState();
