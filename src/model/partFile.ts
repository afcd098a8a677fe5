// The part file (.korvel): its text as written, and opening it with every check done before anything
// is loaded, so a file that cannot be taken whole is refused with one error text.
import { decodeMeshes, type MeshEntryLike } from '../mesh/codec';
import { DEFAULT_MATERIAL } from './materials';
import {
  DEFAULT_SHEET,
  FEATURE_TYPES,
  type DocumentData,
  type DrawingSheet,
  type Feature,
  type MeshBody,
  type Motion,
  type SheetStyle,
  type SmFlangeFeature,
} from './types';
import { errorLine, errorText } from '../lib/errors';
import { baseName, lastPathComponent } from '../lib/paths';

export const PART_FORMAT = 'korvel';
export const ASSEMBLY_FORMAT = 'korvel-assembly';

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

/** The first value of a record tree that is a number but not a finite one, as a path; none when all are finite. */
export function nonFinitePath(value: unknown, path = ''): string | null {
  if (typeof value === 'number') return Number.isFinite(value) ? null : path || 'the value';
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) {
      const p = nonFinitePath(value[i], `${path}[${i}]`);
      if (p) return p;
    }
  } else if (isRecord(value)) {
    for (const [k, v] of Object.entries(value)) {
      const p = nonFinitePath(v, path ? `${path}.${k}` : k);
      if (p) return p;
    }
  }
  return null;
}

const waitsForEdge = (f: Feature): f is SmFlangeFeature => f.type === 'smFlange' && f.edge == null;

/**
 * The part file's text: the document record, then the drawing sheets and the mesh bodies, compact,
 * keys in file order. Throws when a number is not finite, rather than writing it as null.
 */
export function partFileText(
  data: DocumentData,
  drawings: readonly DrawingSheet[],
  meshes: readonly MeshBody[],
): string {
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
  file.drawings = drawings;
  file.meshes = meshes;
  if (pending.length) file[PENDING_KEY] = pending;
  const bad = nonFinitePath(file);
  if (bad) throw new Error(`${bad} is not a finite number`);
  return JSON.stringify(file);
}

/** An opened part, complete and checked, ready to be loaded. */
export interface OpenedPart {
  kind: 'part';
  doc: DocumentData;
  drawings: DrawingSheet[];
  /** The default projection of new drawing sheets: the first sheet's. */
  projection: 'first' | 'third';
  meshes: MeshEntryLike[];
  /**
   * Why the mesh bodies did not decode. The rest of the part is sound and opens, but without the file's
   * path: saving it over the file would lose the meshes that are still in it.
   */
  meshError?: unknown;
}

export interface OpenedAssembly {
  kind: 'assembly';
  data: Record<string, unknown>;
}

function bad(what: string): never {
  throw new Error(`damaged part file: ${what}`);
}

const isIndex = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0;
const KNOWN_TYPES: ReadonlySet<string> = new Set(FEATURE_TYPES);

function checkFeatures(list: unknown): Feature[] {
  if (!Array.isArray(list)) bad('features is missing or not a list');
  list.forEach((f, i) => {
    if (!isRecord(f)) bad(`feature ${i} is not an object`);
    if (typeof f.id !== 'string') bad(`feature ${i} has no id`);
    if (typeof f.type !== 'string' || !KNOWN_TYPES.has(f.type)) bad(`feature ${i} has no known type`);
    if (f.name !== undefined && typeof f.name !== 'string') bad(`feature ${i} has a name that is not a text`);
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

/** The drawing sheets; a sheet without views, dimensions or notes has none of them. */
function checkDrawings(v: unknown): DrawingSheet[] {
  if (!Array.isArray(v) || !v.every(isRecord)) bad('drawings is not a list of sheets');
  return v.map((d: Record<string, unknown>, i) => {
    const sheet = { ...d };
    for (const k of ['views', 'dims', 'notes'] as const) {
      if (sheet[k] === undefined || sheet[k] === null) sheet[k] = [];
      else if (!Array.isArray(sheet[k])) bad(`drawing sheet ${i} has ${k} that is not a list`);
    }
    return sheet as unknown as DrawingSheet;
  });
}

function checkMotion(v: unknown): Motion | undefined {
  if (v === undefined || v === null) return undefined;
  if (!isRecord(v) || typeof v.sketch !== 'string' || !Array.isArray(v.links))
    bad('motion does not hold a sketch and links');
  return v as unknown as Motion;
}

function fileName(path: string | undefined): string {
  return baseName(path ?? '', /\.korvel$/i) || 'Part1';
}

/**
 * Reads a file's text as opened: an assembly is handed on untouched; a part is checked whole (its
 * shape, its keys' types and every mesh body decoded) before anything is returned. Throws one error,
 * except for mesh bodies that do not decode: those are left out and their error returned beside the part.
 */
export function readPartFile(text: string, path?: string): OpenedPart | OpenedAssembly {
  const root = parseFileText(text);
  if (!isRecord(root)) throw new Error('not a Korvel file');
  if (root.format === ASSEMBLY_FORMAT) return { kind: 'assembly', data: root };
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
  const sheets = checkDrawings(opt('drawings') ?? []);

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
  const opened: OpenedPart = {
    kind: 'part',
    doc,
    drawings: sheets,
    projection: sheets[0]?.projection ?? 'first',
    meshes: [],
  };
  try {
    opened.meshes = decodeMeshes(opt('meshes'));
  } catch (e) {
    opened.meshError = e;
  }
  return opened;
}

/**
 * A file's text as JSON. What the parser says is put in the user's words: a text that stops early is cut
 * short, one that does not even start like a document is no Korvel file, anything else is damaged.
 */
export function parseFileText(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch (e) {
    throw new Error(jsonFault(text, errorText(e)), { cause: e });
  }
}

/** What a parser's complaint about a file's text means to the user. */
function jsonFault(text: string, msg: string): string {
  const first = text.trimStart()[0];
  if (first === undefined) return 'the file is empty';
  if (first !== '{' && first !== '[') return 'not a Korvel file';
  const at = /position (\d+)/.exec(msg);
  // the parser stopped where the text ends: the rest of the file is missing
  const atEnd = at !== null && Number(at[1]) >= text.trimEnd().length;
  if (atEnd || /end of JSON input|Unterminated string/i.test(msg)) return 'the file is cut short';
  return at ? `the file is damaged at character ${Number(at[1]) + 1}` : 'the file is damaged';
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

/** The toast of a part that opened without its mesh bodies, which did not decode. */
export function meshesLeftOutText(path: string, e: unknown): string {
  return `Opened ${lastPathComponent(path) || path} without its mesh bodies: ${errorLine(e)}`;
}
