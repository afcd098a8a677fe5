// Linked parts: a component read from a part file, the naming and placement of a new occurrence, and
// the comparison and update of linked components against their files. The file reads are handed in.
import { PART_FORMAT, readPartFile, type ShareReader } from '../../model/partFile';
import { parseFileText } from '../../model/fileText';
import type { IdGen } from '../../sketch/ids';
import { fileName, hashText } from './file';
import { ID_PREFIX, IDENTITY, type AsmComponent, type AsmDoc, type Occurrence, type PartData } from './records';
import { errorLine } from '../../lib/errors';

export type ReadText = (path: string) => Promise<string>;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * The part a part file's text carries: its features, appearances, hidden bodies, sheet-metal defaults,
 * and its material only when the file names one. Throws "not a Korvel part" for any other file, and
 * the part file's own error when the part inside it is damaged: nothing is taken from such a file.
 */
export function partDataFromText(text: string, readers: readonly ShareReader[] = []): PartData {
  let root: unknown;
  try {
    root = parseFileText(text);
  } catch (e) {
    if (errorLine(e) === 'not a Korvel file') throw new Error('not a Korvel part', { cause: e });
    throw e;
  }
  if (!isRecord(root) || root.format !== PART_FORMAT) throw new Error('not a Korvel part');
  const opened = readPartFile(text, undefined, readers);
  if (opened.kind !== 'part') throw new Error('not a Korvel part');
  const d = opened.doc;
  const part: PartData = { features: d.features, appearances: d.appearances ?? {} };
  if (d.hiddenBodies) part.hiddenBodies = d.hiddenBodies;
  if (d.sheet) part.sheet = d.sheet;
  if (typeof root.material === 'string') part.material = root.material;
  return part;
}

/** The component's name, a colon and the smallest number from 1 that no occurrence name uses. */
export function occurrenceName(doc: AsmDoc, compName: string): string {
  const used = new Set(doc.occurrences.map((o) => o.name));
  let n = 1;
  while (used.has(`${compName}:${n}`)) n++;
  return `${compName}:${n}`;
}

/**
 * Where a new occurrence goes: the origin in an empty assembly or one without bodies, else 30 mm past
 * the largest x of the composed bodies' boxes ([xmin, ymin, zmin, xmax, ymax, zmax]).
 */
export function newPlacement(doc: AsmDoc, boxes: readonly (readonly number[])[]): number[] {
  const T = [...IDENTITY];
  if (!doc.occurrences.length || !boxes.length) return T;
  const x = Math.max(...boxes.map((b) => b[3])) + 30;
  T[12] = Number.isFinite(x) ? x : 0;
  return T;
}

export interface Inserted {
  doc: AsmDoc;
  occurrence: Occurrence;
  /** The component that was made, or the one linked to the same path that the occurrence places. */
  component: AsmComponent;
  toast: string;
}

/** Inserts a part file read from `path` (as `text`): a new occurrence, and a new component unless one is linked to it. */
export function insertPart(
  doc: AsmDoc,
  path: string,
  text: string,
  newId: IdGen,
  boxes: readonly (readonly number[])[] = [],
  readers: readonly ShareReader[] = [],
): Inserted {
  let component = doc.components.find((c) => c.source?.path === path);
  const components = [...doc.components];
  if (!component) {
    component = {
      id: newId(ID_PREFIX.component),
      name: fileName(path),
      source: { path, hash: hashText(text) },
      part: partDataFromText(text, readers),
    };
    components.push(component);
  }
  const first = doc.occurrences.length === 0;
  const occurrence: Occurrence = {
    id: newId(ID_PREFIX.occurrence),
    comp: component.id,
    name: occurrenceName(doc, component.name),
    T: newPlacement(doc, boxes),
  };
  if (first) occurrence.grounded = true;
  return {
    doc: { ...doc, components, occurrences: [...doc.occurrences, occurrence] },
    occurrence,
    component,
    toast: first
      ? `Inserted ${occurrence.name} (grounded)`
      : `Inserted ${occurrence.name} · drag it, or join it with a Joint (J)`,
  };
}

/**
 * The linked components whose file changed since it was read, in document order. A file that cannot
 * be read (moved, deleted) does not count: the embedded copy serves.
 */
export async function outdatedComponents(doc: AsmDoc, read: ReadText): Promise<string[]> {
  const out: string[] = [];
  for (const c of doc.components) {
    if (!c.source) continue;
    let text: string;
    try {
      text = await read(c.source.path);
    } catch {
      continue;
    }
    if (hashText(text) !== c.source.hash) out.push(c.id);
  }
  return out;
}

/** The toast for components newly found out of date; null when none is new. */
export function outdatedToast(doc: AsmDoc, outdated: readonly string[], before: readonly string[]): string | null {
  const fresh = outdated.filter((id) => !before.includes(id));
  if (!fresh.length) return null;
  const names = fresh.map((id) => doc.components.find((c) => c.id === id)?.name ?? id);
  return `${names.join(', ')} changed on disk · Update in the Assemble tab`;
}

export interface Updated {
  doc: AsmDoc;
  updated: string[];
  /** One toast per component that could not be updated: its name, ": " and the error. */
  failures: string[];
  toast: string | null;
}

/**
 * Replaces linked components' parts with their files' parts. Each file is read and checked to be a
 * part file in full before its component is touched; a failure leaves that component as it was.
 */
export async function updateFromFile(
  doc: AsmDoc,
  ids: readonly string[],
  read: ReadText,
  readers: readonly ShareReader[] = [],
): Promise<Updated> {
  const replaced = new Map<string, AsmComponent>();
  const failures: string[] = [];
  for (const c of doc.components) {
    if (!c.source || !ids.includes(c.id)) continue;
    try {
      const text = await read(c.source.path);
      replaced.set(c.id, {
        ...c,
        source: { path: c.source.path, hash: hashText(text) },
        part: partDataFromText(text, readers),
      });
    } catch (e) {
      failures.push(`${c.name}: ${errorLine(e)}`);
    }
  }
  const updated = [...replaced.keys()];
  if (!updated.length) return { doc, updated, failures, toast: 'Everything is up to date' };
  const n = updated.length;
  return {
    doc: { ...doc, components: doc.components.map((c) => replaced.get(c.id) ?? c) },
    updated,
    failures,
    toast: `Updated ${n} part${n === 1 ? '' : 's'} from file`,
  };
}

export const BREAK_LINK_TOAST = 'Link broken: the part is now part of this assembly (Edit in Place works)';

/** The component without its link to a file. */
export function breakLink(doc: AsmDoc, id: string): AsmDoc {
  return {
    ...doc,
    components: doc.components.map((c) => {
      if (c.id !== id || !c.source) return c;
      const { source: _source, ...rest } = c;
      return rest;
    }),
  };
}
