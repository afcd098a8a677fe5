// The part file (.korvel): its text as written, and opening it with every check done before anything
// is loaded, so a file that cannot be taken whole is refused with one error text. The part store's
// document is written and read here; every other key is an environment's, which its registered share
// writes (`save`) and reads (`read`).
import type { FileShare, OpenedFile } from '../environments/registry';
import { DEFAULT_MATERIAL } from './materials';
import {
  DEFAULT_SHEET,
  FEATURE_TYPES,
  type DocumentData,
  type Feature,
  isMotion,
  type Motion,
  type SheetStyle,
  type SmFlangeFeature,
} from './types';
import { pickNamesFault } from './storedPicks';
import { errorLine } from '../lib/errors';
import { nonFinitePath, parseFileText } from './fileText';

export { nonFinitePath } from './fileText';
import { baseName, lastPathComponent } from '../lib/paths';
import { wordsBase64 } from '../lib/base64';

export const PART_FORMAT = 'korvel';

/**
 * Flanges still waiting for their edge, kept beside the feature list with their place in it. A derive
 * reads the saved feature list in the core, which cannot read a flange without an edge.
 */
export const PENDING_KEY = 'pendingFlanges';

interface Pending {
  at: number;
  feature: SmFlangeFeature;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

const waitsForEdge = (f: Feature): f is SmFlangeFeature => f.type === 'smFlange' && f.edge == null;

type Words = Float32Array | Uint32Array;
/** A 32-bit array, of whatever realm (one sent from another thread's is not of this one's classes). */
export const isWords = (v: unknown): v is Words =>
  ArrayBuffer.isView(v) && /^\[object (Float32|Uint32)Array\]$/.test(Object.prototype.toString.call(v));

/** The bytes of the 32-bit arrays in a record tree, which the part file writes as Base64 text. */
export function wordBytes(value: unknown): number {
  if (isWords(value)) return value.byteLength;
  if (Array.isArray(value)) return value.reduce((n: number, v) => n + wordBytes(v), 0);
  if (isRecord(value)) return Object.values(value).reduce((n: number, v) => n + wordBytes(v), 0);
  return 0;
}

/**
 * The part file's record: the document, then the environments' keys in name order (whatever order they were
 * registered in), their 32-bit arrays as they are. Throws when a number is not finite, rather than writing it as
 * null.
 */
export function partFileRecord(
  data: DocumentData,
  shares: Readonly<Record<string, unknown>> = {},
): Record<string, unknown> {
  const pending: Pending[] = [];
  const features = data.features.filter((f, at) => {
    if (!waitsForEdge(f)) return true;
    pending.push({ at, feature: f });
    return false;
  });
  const file: Record<string, unknown> = {
    format: PART_FORMAT,
    version: 1,
    name: data.name,
    units: data.units === 'in' ? 'in' : 'mm',
    material: data.material ?? DEFAULT_MATERIAL,
    features,
    appearances: data.appearances ?? {},
  };
  if (data.hiddenBodies?.length) file.hiddenBodies = data.hiddenBodies;
  file.sheet = data.sheet ?? DEFAULT_SHEET;
  if (data.motion) file.motion = data.motion;
  for (const key of Object.keys(shares).sort()) file[key] = shares[key];
  if (pending.length) file[PENDING_KEY] = pending;
  const bad = nonFinitePath(file);
  if (bad) throw new Error(`${bad} is not a finite number`);
  return file;
}

/**
 * The part file's text: its record (`partFileRecord`), compact. A 32-bit array in an environment's keys (a mesh
 * body's positions) is written as the Base64 text of its little-endian bytes; `encoded` is told the bytes of them
 * done, piece by piece.
 */
export function partFileText(
  data: DocumentData,
  shares: Readonly<Record<string, unknown>> = {},
  encoded?: (bytes: number) => void,
): string {
  return JSON.stringify(partFileRecord(data, shares), (_key, value: unknown) =>
    isWords(value) ? wordsBase64(value, encoded) : value,
  );
}

/** An opened part, complete and checked, ready to be loaded. */
export interface OpenedPart {
  kind: 'part';
  doc: DocumentData;
  /** The environments' keys as their shares read them, for their `open`. */
  shares: OpenedFile;
  /**
   * What an environment could not read. The rest of the part is sound and opens, but without the file's
   * path: saving it over the file would lose what is still in it.
   */
  leftOut: NonNullable<FileShare['leftOut']>[];
}

/** Reads an environment's keys of an opened part file. */
export type ShareReader = (file: OpenedFile) => FileShare;

/** A file of an environment's own document (an assembly), handed on as read. */
export interface OpenedDocument {
  kind: 'document';
  data: Record<string, unknown>;
}

/** Refuses a part file: what is damaged in it. */
export function bad(what: string): never {
  throw new Error(`damaged part file: ${what}`);
}

const isIndex = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0;
const KNOWN_TYPES: ReadonlySet<string> = new Set(FEATURE_TYPES);

function checkFeatures(list: unknown): Feature[] {
  if (!Array.isArray(list)) bad('features is missing or not a list');
  list.forEach((f, i) => {
    if (!isRecord(f)) bad(`feature ${i} is not an object`);
    // a named feature is told by its name too, which the user finds in the file
    const what = typeof f.name === 'string' && f.name ? `feature ${i} (${f.name})` : `feature ${i}`;
    if (typeof f.id !== 'string') bad(`${what} has no id`);
    if (typeof f.type !== 'string' || !KNOWN_TYPES.has(f.type)) bad(`${what} has no known type`);
    if (f.name !== undefined && typeof f.name !== 'string') bad(`${what} has a name that is not a text`);
    const fault = pickNamesFault(f as unknown as Feature);
    if (fault) bad(`${what} has ${fault}`);
  });
  return list as Feature[];
}

function withPending(features: Feature[], pending: unknown): Feature[] {
  if (pending === undefined) return features;
  if (!Array.isArray(pending)) bad(`${PENDING_KEY} is not a list`);
  const out = [...features];
  for (const p of pending) {
    if (!isRecord(p) || !isIndex(p.at)) bad(`${PENDING_KEY} holds an entry without a place`);
    const [f] = checkFeatures([p.feature]);
    out.splice(Math.min(p.at, out.length), 0, f);
  }
  return out;
}

/** The sheet-metal defaults, each key of them absent from the file taking the new document's value. */
function checkSheet(v: unknown): SheetStyle {
  if (v === undefined) return { ...DEFAULT_SHEET };
  if (!isRecord(v)) bad('sheet is not a record');
  const sheet = { ...v } as Record<string, unknown>;
  for (const k of ['thickness', 'bendRadius', 'kFactor'] as const) {
    if (sheet[k] === undefined || sheet[k] === null) sheet[k] = DEFAULT_SHEET[k];
    else if (!Number.isFinite(sheet[k])) bad(`sheet ${k} is not a number`);
  }
  return sheet as unknown as SheetStyle;
}

function checkMotion(v: unknown): Motion | undefined {
  if (v === undefined || v === null) return undefined;
  if (!isMotion(v)) bad('motion does not hold a sketch and links');
  return v;
}

function fileName(path: string | undefined): string {
  return baseName(path ?? '', /\.korvel$/i) || 'Part1';
}

/**
 * Reads a file's text as opened: a file of an environment's own document (`formats`: an assembly) is handed
 * on untouched; a part is checked whole (its shape, its keys' types and the environments' keys, each read by
 * its reader) before anything is returned. Throws one error, except for what a reader leaves out: that is
 * returned beside the part. The registry gives the registered readers and formats (`fileReaders`).
 */
export function readPartFile(
  text: string,
  path?: string,
  readers: readonly ShareReader[] = [],
  formats: readonly string[] = [],
): OpenedPart | OpenedDocument {
  return readPartRoot(parseFileText(text), path, readers, formats);
}

/** `readPartFile` of a file's text already parsed (off the page's thread, for a large file). */
export function readPartRoot(
  root: unknown,
  path?: string,
  readers: readonly ShareReader[] = [],
  formats: readonly string[] = [],
): OpenedPart | OpenedDocument {
  if (!isRecord(root)) throw new Error('not a Korvel file');
  if (typeof root.format === 'string' && formats.includes(root.format)) return { kind: 'document', data: root };
  if (root.format !== PART_FORMAT) throw new Error('not a Korvel file');
  // an optional key written as null reads as absent, taking its default
  const opt = (key: string): unknown => root[key] ?? undefined;

  const name = opt('name');
  const material = opt('material');
  if (name !== undefined && typeof name !== 'string') bad('name is not a text');
  if (material !== undefined && typeof material !== 'string') bad('material is not a text');
  const appearances = opt('appearances') ?? {};
  if (!isRecord(appearances) || !Object.values(appearances).every((v) => typeof v === 'string')) {
    bad('appearances is not a table of texts');
  }
  const hidden = opt('hiddenBodies');
  if (hidden !== undefined && !(Array.isArray(hidden) && hidden.every(isIndex)))
    bad('hiddenBodies is not a list of body indices');
  // an optional key written as null reads as absent for the environments too
  const keys = Object.fromEntries(Object.entries(root).filter(([, v]) => v !== null));
  const read = readers.map((r) => r(keys));

  const doc: DocumentData = {
    format: PART_FORMAT,
    version: 1,
    name: name ?? fileName(path),
    units: root.units === 'in' ? 'in' : 'mm',
    material: material ?? DEFAULT_MATERIAL,
    features: withPending(checkFeatures(root.features), root[PENDING_KEY]),
    appearances: appearances as Record<string, string>,
  };
  if (hidden !== undefined) doc.hiddenBodies = hidden as number[];
  doc.sheet = checkSheet(opt('sheet'));
  const motion = checkMotion(opt('motion'));
  if (motion) doc.motion = motion;
  return {
    kind: 'part',
    doc,
    shares: Object.assign({}, ...read.map((r) => r.keys)) as OpenedFile,
    leftOut: read.flatMap((r) => (r.leftOut ? [r.leftOut] : [])),
  };
}

/**
 * Why a file could not be opened, as the toast says it: the file's name, then the reason; a read error of
 * the core, which starts with the path itself, is given without it.
 */
export function couldNotOpenText(path: string, e: unknown): string {
  let why = errorLine(e);
  if (why.startsWith(`${path}: `)) why = why.slice(path.length + 2);
  return `Could not open ${lastPathComponent(path) || path}: ${why}`;
}

/** The toast of a part that opened without what an environment could not read (its mesh bodies). */
export function leftOutText(path: string, leftOut: readonly NonNullable<FileShare['leftOut']>[]): string {
  const parts = leftOut.map((l) => `${l.what}: ${errorLine(l.error)}`);
  return `Opened ${lastPathComponent(path) || path} without ${parts.join('; without ')}`;
}
