// The rebuild bundle as the core sends it: a JSON summary followed by one mesh blob per body.
import { emptyMesh, parseMesh, type BodyMesh } from './meshBlob';
import type { V2, V3 } from '../model/types';

/** A reference re-found by the core: null, or 14 numbers (type, point, direction, radius, edge ends). */
export type RefGeometry = number[] | null;

export interface FeatureStatus {
  id: string;
  ok: boolean;
  error?: string;
  planeOrigin?: V3;
  attachPoint?: V3;
  refs?: RefGeometry[];
}

export interface BodyInfo {
  volume: number;
  area: number;
  cog: V3;
  bbox: [number, number, number, number, number, number];
  surface: boolean;
  key: string;
}

export interface BendLine {
  a: V2;
  b: V2;
  angle: number;
  radius: number;
  up: boolean;
}

export interface FlatPattern {
  outline: V2[][];
  bends: BendLine[];
  thickness: number;
}

export interface RebuildResult {
  features: FeatureStatus[];
  bodies: BodyInfo[];
  meshes: BodyMesh[];
  flat?: FlatPattern;
}

/** Reads one mesh blob at an offset of the bundle's buffer. */
export type MeshReader = (buffer: ArrayBuffer, offset: number, end: number) => BodyMesh;

const TRUNCATED = 'truncated rebuild bundle';

function toBuffer(bytes: ArrayBuffer | ArrayBufferView): { buffer: ArrayBuffer; base: number; length: number } {
  if (bytes instanceof ArrayBuffer) return { buffer: bytes, base: 0, length: bytes.byteLength };
  return { buffer: bytes.buffer as ArrayBuffer, base: bytes.byteOffset, length: bytes.byteLength };
}

/**
 * Parses a rebuild bundle. A bundle cut short or with an unreadable header is an error, as is any
 * blob the mesh reader refuses: a half-read bundle must never pass for a part with fewer bodies.
 */
export function parseRebuild(bytes: ArrayBuffer | ArrayBufferView, readMesh: MeshReader = parseMesh): RebuildResult {
  const { buffer, base, length } = toBuffer(bytes);
  const view = new DataView(buffer, base, length);
  const u32 = (at: number): number => {
    if (at + 4 > length) throw new Error(TRUNCATED);
    return view.getUint32(at, true);
  };
  const headerLength = u32(0);
  if (4 + headerLength > length) throw new Error(TRUNCATED);
  const text = new TextDecoder().decode(new Uint8Array(buffer, base + 4, headerLength));
  let header: { features?: FeatureStatus[]; bodies?: BodyInfo[]; flat?: FlatPattern };
  try {
    header = JSON.parse(text);
  } catch (e) {
    throw new Error(`bad rebuild header: ${(e as Error).message}`, { cause: e });
  }
  let at = (4 + headerLength + 3) & ~3;
  const count = u32(at);
  at += 4;
  const meshes: BodyMesh[] = [];
  for (let i = 0; i < count; i++) {
    const size = u32(at);
    at += 4;
    if (at + size > length) throw new Error(TRUNCATED);
    meshes.push(size > 0 ? readMesh(buffer, base + at, base + at + size) : emptyMesh());
    at += size;
  }
  const result: RebuildResult = { features: header.features ?? [], bodies: header.bodies ?? [], meshes };
  if (header.flat) result.flat = header.flat;
  return result;
}
