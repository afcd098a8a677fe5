// The rebuild bundle as the core sends it: a JSON summary followed by one mesh blob per body.
import { emptyMesh, parseMesh, type BodyMesh } from './meshBlob';
import type { V2, V3 } from '../model/types';

/**
 * A picked reference as the core found it again after a rebuild. On the wire it is 14 numbers: the
 * type, a point, a direction, a radius and the two ends of an edge's curve; this is their meaning.
 */
export type RefRecord =
  /** A straight edge: its start point and direction, and the ends of its curve. */
  | { kind: 'line'; origin: V3; dir: V3; from: V3; to: V3 }
  /** A circular edge: centre, axis, radius and the ends of its curve (the same point on a full circle). */
  | { kind: 'circle'; center: V3; axis: V3; radius: number; from: V3; to: V3 }
  /** A planar face: its point nearest the sought point, and its outward normal. */
  | { kind: 'plane'; point: V3; normal: V3 }
  /** A cylindrical or conical face, by its axis: the sought point projected onto it, the axis direction
   * and the cylinder's radius (0 for a cone). */
  | { kind: 'axis'; origin: V3; dir: V3; radius: number }
  /** A vertex. */
  | { kind: 'point'; point: V3 }
  /** Any other edge or face: the nearest point on it. */
  | { kind: 'other'; point: V3 };

/** One reference of a status: null when the core found nothing (or the reference was not a model one). */
export type RefGeometry = RefRecord | null;

/**
 * A pick of an ok feature that the kernel found by the name of its element: its index in the feature's list
 * of picks (edges, faces, hole centres, or 0 for a flange's one edge), where it lies now (with its direction
 * for edges and faces), the name of the element it resolved to, and the body it lies on: its place in the body
 * list then and its key.
 */
export interface FollowedPick {
  i: number;
  p: V3;
  d?: V3;
  name?: string;
  body?: number;
  bodyKey?: string;
}

export interface FeatureStatus {
  id: string;
  ok: boolean;
  error?: string;
  /** Beside ok: what the user should know of a feature that rebuilt (only part of a mesh converted). */
  warning?: string;
  planeOrigin?: V3;
  attachPoint?: V3;
  refs?: RefGeometry[];
  picks?: FollowedPick[];
}

export interface BodyInfo {
  volume: number;
  area: number;
  cog: V3;
  bbox: [number, number, number, number, number, number];
  surface: boolean;
  key: string;
}

/**
 * What a line of the flat pattern was drawn from: the sheet's edge and the corners at its first and last point (each
 * null where there is none), and which of them hold a place in a list (bits 1, 2, 4, as a view's lines say).
 */
export type FlatLineName = [string | null, string | null, string | null, number?];

export interface BendLine {
  a: V2;
  b: V2;
  angle: number;
  radius: number;
  up: boolean;
  /** The bend line and its ends. */
  names?: FlatLineName;
}

export interface FlatPattern {
  outline: V2[][];
  /** One per outline polyline, null for a line drawn from nothing named. */
  names?: (FlatLineName | null)[];
  bends: BendLine[];
  thickness: number;
}

export interface RebuildResult {
  features: FeatureStatus[];
  bodies: BodyInfo[];
  meshes: BodyMesh[];
  flat?: FlatPattern;
  /** Why the part's sheet metal could not be developed flat (then `flat` is absent). */
  flatError?: string;
}

const REF_LENGTH = 14;

/** One wire reference: 14 numbers, or null; anything else (a short list, a missing number) found nothing. */
export function decodeRef(raw: unknown): RefGeometry {
  if (!Array.isArray(raw) || raw.length !== REF_LENGTH || !raw.every((x) => typeof x === 'number')) return null;
  const n = raw as number[];
  const v3 = (at: number): V3 => [n[at], n[at + 1], n[at + 2]];
  switch (n[0]) {
    case 1:
      return { kind: 'line', origin: v3(1), dir: v3(4), from: v3(8), to: v3(11) };
    case 2:
      return { kind: 'circle', center: v3(1), axis: v3(4), radius: n[7], from: v3(8), to: v3(11) };
    case 3:
      return { kind: 'plane', point: v3(1), normal: v3(4) };
    case 4:
      return { kind: 'axis', origin: v3(1), dir: v3(4), radius: n[7] };
    case 5:
      return { kind: 'point', point: v3(1) };
    default:
      return { kind: 'other', point: v3(1) };
  }
}

/** A status's wire references, each decoded. */
export function decodeRefs(raw: unknown): RefGeometry[] {
  return Array.isArray(raw) ? raw.map(decodeRef) : [];
}

const isV3 = (v: unknown): v is V3 => Array.isArray(v) && v.length === 3 && v.every(Number.isFinite);

/**
 * A status's followed picks, each checked: an entry the page cannot read for sure would store a wrong
 * place or name in the part, so it refuses the whole answer instead.
 */
export function decodePicks(raw: unknown, id: string): FollowedPick[] {
  if (!Array.isArray(raw)) throw new Error(`the followed picks of ${id} are not a list`);
  return raw.map((e): FollowedPick => {
    const ok =
      typeof e === 'object' &&
      e !== null &&
      Number.isInteger(e.i) &&
      e.i >= 0 &&
      isV3(e.p) &&
      (e.d === undefined || isV3(e.d)) &&
      (e.name === undefined || typeof e.name === 'string') &&
      (e.body === undefined || (Number.isInteger(e.body) && e.body >= 0)) &&
      (e.bodyKey === undefined || (typeof e.bodyKey === 'string' && e.bodyKey !== ''));
    if (!ok) throw new Error(`a followed pick of ${id} is not an index, a point and a name: ${JSON.stringify(e)}`);
    const pick: FollowedPick = { i: e.i, p: e.p };
    if (e.d) pick.d = e.d;
    if (e.name !== undefined) pick.name = e.name;
    if (e.body !== undefined) pick.body = e.body;
    if (e.bodyKey !== undefined) pick.bodyKey = e.bodyKey;
    return pick;
  });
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
  let header: { features?: FeatureStatus[]; bodies?: BodyInfo[]; flat?: FlatPattern; flatError?: string };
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
  // references cross into the front end as records; nothing past this point reads their numbers
  const features = (header.features ?? []).map((f) => {
    const next = f.refs ? { ...f, refs: decodeRefs(f.refs) } : f;
    if (f.picks === undefined) return next;
    try {
      return { ...next, picks: decodePicks(f.picks, String(f.id)) };
    } catch (e) {
      throw new Error(`bad rebuild header: ${(e as Error).message}`, { cause: e });
    }
  });
  const result: RebuildResult = { features, bodies: header.bodies ?? [], meshes };
  if (header.flat) result.flat = header.flat;
  if (typeof header.flatError === 'string') result.flatError = header.flatError;
  return result;
}
