// How large a mesh import may be, the texts that say so, and the soup record the file readers hand back.
import { grouped } from '../../model/units';

export interface ImportLimits {
  /** The largest file read, in bytes. */
  bytes: number;
  /** The most triangles a file may bring. */
  triangles: number;
  /** The most nodes a glTF file may have (GLTF_MAX_NODES when not given). */
  nodes?: number;
  /** How deep a glTF file's nodes may be nested (GLTF_MAX_DEPTH when not given). */
  depth?: number;
}

// a binary STL of 5 million triangles is 250 MB: past that a scan is reduced before it is brought in,
// so the page's memory is never spent on a file it could not work with
export const IMPORT_LIMITS: Readonly<ImportLimits> = Object.freeze({ bytes: 256 * 1024 * 1024, triangles: 5_000_000 });

const MB = 1024 * 1024;

// A glTF file's nodes each cost the reader work (a matrix, a walk step) whatever their meshes hold: a file of a
// few megabytes may name millions. Real scenes stay far below both bounds; chains are never this deep.
export const GLTF_MAX_NODES = 1_000_000;
export const GLTF_MAX_DEPTH = 1_000;

export function tooManyNodes(count: number, max: number): string {
  return `the glTF file has ${grouped(count)} nodes - a mesh import takes up to ${grouped(max)}`;
}

export function nestedTooDeep(depth: number, max: number): string {
  return `the glTF file's nodes are nested ${grouped(depth)} deep - a mesh import takes nodes nested up to ${grouped(max)} deep`;
}

/** A face that names a vertex the file does not have: both numbered as the file numbers them. */
export function noSuchVertex(face: number, vertex: number | string): string {
  return `face ${face} of the file names vertex ${vertex}, which does not exist`;
}

/** The start of the text of a file that ends before its data does. */
export const CUT_SHORT = 'the file is cut short';

export function tooManyTriangles(count: number, max: number): string {
  return `${grouped(count)} triangles is more than the ${grouped(max)} a mesh import takes - reduce the mesh first`;
}

const mb = (n: number) => grouped(Math.ceil(n / MB));

export function tooLarge(bytes: number, max: number): string {
  return `the file is ${mb(bytes)} MB - mesh imports take files up to ${mb(max)} MB`;
}

/** The bytes of one vertex's position: three 32-bit floats. */
const VERTEX_BYTES = 12;

/** The most vertices a mesh import takes: as many as the byte limit holds positions for. */
export const maxVertices = (limits: ImportLimits): number => Math.floor(limits.bytes / VERTEX_BYTES);

/** What a file asks to be made that would pass the byte limit: `what` names it, with its count. */
export function tooManyBytes(what: string, bytes: number, max: number): string {
  return `${what} would take ${mb(bytes)} MB - a mesh import takes up to ${mb(max)} MB`;
}

export function tooManyVertices(count: number, limits: ImportLimits): string {
  return tooManyBytes(`${grouped(count)} vertices`, count * VERTEX_BYTES, limits.bytes);
}

/** What a file reader gives: a mesh, or a soup (no index list: three vertices of its own per triangle). */
export interface ReadMesh {
  positions: Float32Array;
  indices?: Uint32Array;
  colors?: Float32Array;
}

/** The number of triangles read. */
export function triangleCount(m: ReadMesh): number {
  return Math.floor((m.indices ? m.indices.length : m.positions.length / 3) / 3);
}
