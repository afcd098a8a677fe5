// The assembly file (.korasm): its fingerprint, its name from a path, its text as written and its reading.
import { nonFinitePath } from '../../model/partFile';

/** The `format` key of an assembly file. */
export const ASSEMBLY_FORMAT = 'korvel-assembly';
import type { DrawingSheet, LenUnit } from '../../model/types';
import { isJointType, type AsmComponent, type AsmDoc, type Joint, type Occurrence } from './records';
import { baseName } from '../../lib/paths';

export const ASSEMBLY_EXTENSION = 'korasm';
export const ASSEMBLY_FILTER = { name: 'Korvel Assembly', extensions: [ASSEMBLY_EXTENSION] };
export const PART_FILTER = { name: 'Korvel Part', extensions: ['korvel'] };

/**
 * The fingerprint of a file's text: FNV-1a 32 over its UTF-16 code units in lower-case hexadecimal,
 * a colon and the number of code units.
 */
export function hashText(text: string): string {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return `${(h >>> 0).toString(16)}:${text.length}`;
}

/** The last segment of a path without a final .korvel or .korasm; "Part" when there is none. */
export function fileName(path: string): string {
  return baseName(path, /\.(korvel|korasm)$/i) || 'Part';
}

/** True when the path names an assembly file (any case). */
export function isAssemblyPath(path: string | null | undefined): boolean {
  return !!path && /\.korasm$/i.test(path);
}

/** What an assembly file holds besides the joints' document. */
export interface AssemblyFileData {
  name: string;
  units: LenUnit;
  doc: AsmDoc;
  drawings: DrawingSheet[];
}

/**
 * The file's text: compact, keys in file order, drawings only when there is a sheet. Throws when a
 * number is not finite, rather than writing it as null.
 */
export function assemblyFileText(data: AssemblyFileData): string {
  const file: Record<string, unknown> = {
    format: ASSEMBLY_FORMAT,
    version: 1,
    name: data.name,
    units: data.units === 'in' ? 'in' : 'mm',
    components: data.doc.components,
    occurrences: data.doc.occurrences,
    joints: data.doc.joints,
  };
  if (data.drawings.length) file.drawings = data.drawings;
  const bad = nonFinitePath(file);
  if (bad) throw new Error(`${bad} is not a finite number`);
  return JSON.stringify(file);
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function damaged(what: string): never {
  throw new Error(`damaged assembly file: ${what}`);
}

function list<T>(
  root: Record<string, unknown>,
  key: string,
  check: (v: Record<string, unknown>, i: number) => void,
): T[] {
  const v = root[key];
  if (v === undefined || v === null) return [];
  if (!Array.isArray(v)) damaged(`${key} is not a list`);
  v.forEach((entry, i) => {
    if (!isRecord(entry)) damaged(`${key} ${i} is not an object`);
    if (typeof entry.id !== 'string') damaged(`${key} ${i} has no id`);
    check(entry, i);
  });
  return v as T[];
}

const isPlacement = (T: unknown) => Array.isArray(T) && T.length === 16 && T.every((n) => Number.isFinite(n));

/**
 * Reads an assembly file's record: absent lists are empty, absent units "mm", keys the records do not
 * name are ignored. Throws one error for a file that is not an assembly or whose records cannot be used.
 */
export function readAssemblyFile(root: unknown, path?: string): AssemblyFileData {
  if (!isRecord(root) || root.format !== ASSEMBLY_FORMAT) throw new Error('not a Korvel assembly');
  const components = list<AsmComponent>(root, 'components', (c, i) => {
    if (!isRecord(c.part) || !Array.isArray(c.part.features)) damaged(`component ${i} has no part`);
  });
  const occurrences = list<Occurrence>(root, 'occurrences', (o, i) => {
    if (typeof o.comp !== 'string') damaged(`occurrence ${i} names no component`);
    if (!isPlacement(o.T)) damaged(`occurrence ${i} has no placement of 16 numbers`);
  });
  const joints = list<Joint>(root, 'joints', (j, i) => {
    if (!isRecord(j.a) || !isRecord(j.b)) damaged(`joint ${i} has no two origins`);
  });
  const drawings = root.drawings ?? [];
  if (!Array.isArray(drawings) || !drawings.every(isRecord)) damaged('drawings is not a list of sheets');
  const stored = typeof root.name === 'string' && root.name ? root.name : '';
  return {
    name: path ? fileName(path) : stored || 'Assembly',
    units: root.units === 'in' ? 'in' : 'mm',
    doc: { components, occurrences, joints },
    drawings: drawings as unknown as DrawingSheet[],
  };
}

/**
 * What of a read assembly cannot be used as it stands: joints naming an occurrence that does not exist or a
 * type this program does not know, and occurrences naming a component that does not exist. Such records are
 * kept in the document (and written back as they were) but take no part in solving or drawing.
 */
export function assemblyProblems(doc: AsmDoc): string[] {
  const comps = new Set(doc.components.map((c) => c.id));
  const occs = new Set(doc.occurrences.map((o) => o.id));
  const problems: string[] = [];
  for (const o of doc.occurrences) {
    if (!comps.has(o.comp))
      problems.push(`occurrence ${o.name || o.id} names component ${o.comp}, which does not exist`);
  }
  for (const j of doc.joints) {
    const name = j.name || j.id;
    if (!isJointType(j.type)) problems.push(`joint ${name} has the unknown type "${String(j.type)}"`);
    for (const end of [j.a?.occ, j.b?.occ]) {
      if (!occs.has(end)) problems.push(`joint ${name} names occurrence ${String(end)}, which does not exist`);
    }
  }
  return problems;
}
