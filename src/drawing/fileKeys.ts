// The drawing sheets' keys of the part file: "drawings" read and checked, with the projection new sheets
// take (the first sheet's).
import type { FileShare, OpenedFile } from '../environments/registry';
import { bad } from '../model/partFile';
import type { DrawingSheet } from '../model/types';

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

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

/** The sheets of an opened part file, and the projection of its new sheets; throws when they are damaged. */
export function readDrawingKeys(file: OpenedFile): FileShare {
  const drawings = checkDrawings(file.drawings ?? []);
  return { keys: { drawings, projection: drawings[0]?.projection ?? 'first' } };
}

/** The same reader under the name by which the page's file reader finds every environment's (off its thread). */
export const readFileKeys = readDrawingKeys;
