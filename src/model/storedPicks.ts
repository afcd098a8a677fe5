// The picks of model elements that features keep (edges, faces, a flange's edge, hole centres), each beside
// the name of the element it resolved to: where each kind keeps them, and the hole centres' names kept
// parallel to the centres whatever the user does to the list.
import type { Feature, HoleFeature, SubRef, V3 } from './types';
import { newId, type IdGen } from '../sketch/ids';

/** A feature's picked edges or faces as one list (a flange's edge as a list of one or none); null for other kinds. */
export function subRefsOf(f: Feature): readonly SubRef[] | null {
  switch (f.type) {
    case 'fillet':
    case 'chamfer':
      return f.edges;
    case 'shell':
    case 'draft':
    case 'thicken':
    case 'deleteFace':
      return f.faces;
    case 'smFlange':
      return f.edge ? [f.edge] : [];
    default:
      return null;
  }
}

/** The feature with its picked edges or faces replaced; a kind without them is returned as it is. */
export function withSubRefs(f: Feature, refs: SubRef[]): Feature {
  switch (f.type) {
    case 'fillet':
    case 'chamfer':
      return { ...f, edges: refs };
    case 'shell':
    case 'draft':
    case 'thicken':
    case 'deleteFace':
      return { ...f, faces: refs };
    case 'smFlange':
      return { ...f, edge: refs[0] ?? null };
    default:
      return f;
  }
}

const samePoint = (a: V3 | undefined, b: V3) => !!a && a.every((v, i) => v === b[i]);

type Centres = Pick<HoleFeature, 'positions' | 'positionNames' | 'positionIds'>;

/**
 * A hole's new list of centres with their names and ids: a centre still where it was at its place in the list
 * keeps its name, any other has none until a rebuild names it. No names at all leaves `positionNames` out. A
 * centre that was in the list, at any place, keeps its id, so the hole's faces there keep their names when another
 * centre is added or removed; a new one gets a new id (so do the centres of a hole from a file without ids).
 */
export function centresWithNames(hole: Centres, positions: V3[], idOf: IdGen = newId): Centres {
  const old = hole.positionNames;
  const names = positions.map((p, i) => (old?.[i] && samePoint(hole.positions[i], p) ? old[i] : ''));
  const taken = new Set<number>();
  const ids = positions.map((p) => {
    const k = hole.positionIds ? hole.positions.findIndex((q, j) => !taken.has(j) && samePoint(q, p)) : -1;
    const id = k >= 0 ? hole.positionIds?.[k] : undefined;
    if (k >= 0 && id) {
      taken.add(k);
      return id;
    }
    return idOf('hc');
  });
  return {
    positions,
    positionNames: names.some((n) => n) ? names : undefined,
    positionIds: ids.length ? ids : undefined,
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null;
const listOf = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

/**
 * Every stored pick of a feature that may carry the name of the element it resolved to, as read from a file: its
 * edges or faces, a work plane's base and hinge, a work axis's references, a sketch's projected curves and points.
 * What is not shaped as such is left out: a damaged list is the kernel's to refuse, with its own words.
 */
function namedPicks(f: Feature): unknown[] {
  const raw = f as unknown as Record<string, unknown>;
  switch (f.type) {
    case 'workPlane':
      return [raw.baseSrc, raw.axisSrc];
    case 'workAxis':
      return listOf(raw.refs).map((r) => (isObject(r) ? r.src : undefined));
    case 'sketch':
      return listOf(isObject(raw.sketch) ? raw.sketch.entities : undefined).map((e) =>
        isObject(e) ? e.srcM : undefined,
      );
    default:
      return listOf(subRefsOf(f));
  }
}

/**
 * What is wrong with the stored picks' names of a feature as read from a file, or null: a name must be a
 * text, and a hole's names must be texts, one per centre. The kernel refuses a document that breaks this.
 */
export function pickNamesFault(f: Feature): string | null {
  if (namedPicks(f).some((r) => isObject(r) && r.name !== undefined && typeof r.name !== 'string')) {
    return 'a picked element whose name is not a text';
  }
  const keyed = (r: unknown) => typeof r === 'object' && r !== null && 'bodyKey' in r && r.bodyKey !== undefined;
  if (namedPicks(f).some((r) => keyed(r) && typeof (r as { bodyKey: unknown }).bodyKey !== 'string')) {
    return "a picked element whose body's key is not a text";
  }
  if (f.type === 'hole' && f.positionNames !== undefined) {
    const names: unknown = f.positionNames;
    const ok =
      Array.isArray(names) &&
      Array.isArray(f.positions) &&
      names.length === f.positions.length &&
      names.every((n) => typeof n === 'string');
    if (!ok) return 'hole centre names that are not one text per centre';
  }
  if (f.type === 'hole' && f.positionIds !== undefined) {
    const ids: unknown = f.positionIds;
    const ok =
      Array.isArray(ids) &&
      Array.isArray(f.positions) &&
      ids.length === f.positions.length &&
      ids.every((n) => typeof n === 'string');
    if (!ok) return 'hole centre ids that are not one text per centre';
  }
  return null;
}
