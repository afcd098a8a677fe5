// A sketch read from a file is not trusted: points, entities and constraints that do not fit the record's
// forms (an unknown kind, a reference to nothing, references of the wrong kind) are left out, and each one
// left out is described so the user can be told.
import { CONSTRAINT_KINDS, type SkConstraint, type SkEntity, type SketchData } from './types';

type Sort = 'P' | 'L' | 'R' | 'X' | 'C';
// P a point, L a line, R a circle or arc, X a point or a circle or arc (its centre), C a line, circle or arc
const FORMS: Record<string, Sort[][]> = {
  coincident: [['P', 'P']],
  horizontal: [['L'], ['P', 'P']],
  vertical: [['L'], ['P', 'P']],
  parallel: [['L', 'L']],
  perpendicular: [['L', 'L']],
  collinear: [['L', 'L']],
  equal: [
    ['L', 'L'],
    ['R', 'R'],
  ],
  tangent: [['C', 'C']],
  pointOnLine: [['P', 'L']],
  pointOnCircle: [['P', 'R']],
  midpoint: [['P', 'L']],
  fix: [['P'], ['R']],
  distance: [['L'], ['P', 'L'], ['L', 'P'], ['X', 'X']],
  hDistance: [['X', 'X']],
  vDistance: [['X', 'X']],
  radius: [['R']],
  diameter: [['R']],
  angle: [['L', 'L'], ['L']],
  concentric: [['R', 'R']],
  symmetric: [['P', 'P', 'L']],
};

const ENTITY_POINTS: Record<SkEntity['kind'], (e: Record<string, unknown>) => unknown[]> = {
  line: (e) => [e.p1, e.p2],
  circle: (e) => [e.c],
  arc: (e) => [e.c, e.p1, e.p2],
  point: (e) => [e.p],
  ellipse: (e) => [e.c],
  spline: (e) => (Array.isArray(e.pts) ? e.pts : [undefined]),
  text: (e) => [e.p],
};

const finite = (v: unknown) => typeof v === 'number' && Number.isFinite(v);

function entityNumbersOk(e: Record<string, unknown>): boolean {
  switch (e.kind) {
    case 'circle':
      return finite(e.r);
    case 'ellipse':
      return finite(e.r1) && finite(e.r2) && finite(e.rot);
    case 'spline':
      return Array.isArray(e.pts) && e.pts.length >= 2;
    case 'text':
      return typeof e.text === 'string' && finite(e.size);
    default:
      return true;
  }
}

export interface CheckedSketch {
  sketch: SketchData;
  /** One text per item left out, such as `constraint c4: unknown kind "weird"`. */
  dropped: string[];
}

/**
 * The first reference of the sketch that names nothing: a constraint's point or curve, or an entity's point
 * that is not in the sketch; null when every reference resolves.
 */
export function missingRef(sk: SketchData): { item: string; ref: string } | null {
  const ids = new Set<string>();
  for (const p of sk.points) ids.add(p.id);
  for (const e of sk.entities) {
    for (const r of ENTITY_POINTS[e.kind](e as unknown as Record<string, unknown>))
      if (!ids.has(r as string)) return { item: e.id, ref: String(r) };
  }
  for (const e of sk.entities) ids.add(e.id);
  for (const c of sk.constraints) for (const r of c.refs) if (!ids.has(r)) return { item: c.id, ref: r };
  return null;
}

/** True when every id names a point or an entity of the sketch. */
export function refsExist(sk: SketchData, ids: readonly string[]): boolean {
  return ids.every((id) => sk.points.some((p) => p.id === id) || sk.entities.some((e) => e.id === id));
}

/** The sketch without the items that do not fit its record; `sketch` is the input itself when all fit. */
export function checkSketch(input: unknown): CheckedSketch {
  const raw = (input && typeof input === 'object' ? input : {}) as Record<string, unknown>;
  const dropped: string[] = [];
  const list = (k: string) => (Array.isArray(raw[k]) ? (raw[k] as unknown[]) : []);
  const name = (x: unknown) => {
    const id = x && typeof x === 'object' ? (x as { id?: unknown }).id : undefined;
    return typeof id === 'string' ? id : '(no id)';
  };
  const points = list('points').filter((p) => {
    const q = p as Record<string, unknown> | null;
    const ok = !!q && typeof q.id === 'string' && finite(q.x) && finite(q.y);
    if (!ok) dropped.push(`point ${name(p)}: no position`);
    return ok;
  }) as SketchData['points'];
  const pointIds = new Set(points.map((p) => p.id));
  const entities = list('entities').filter((e) => {
    const q = e as Record<string, unknown> | null;
    if (!q || typeof q.id !== 'string' || !Object.hasOwn(ENTITY_POINTS, q.kind as string)) {
      dropped.push(`entity ${name(e)}: unknown kind ${JSON.stringify(q?.kind ?? null)}`);
      return false;
    }
    const refs = ENTITY_POINTS[q.kind as SkEntity['kind']](q);
    if (!refs.every((r) => typeof r === 'string' && pointIds.has(r)) || !entityNumbersOk(q)) {
      dropped.push(`${q.kind} ${q.id}: missing points or sizes`);
      return false;
    }
    return true;
  }) as SkEntity[];
  const byId = new Map(entities.map((e) => [e.id, e]));
  const fits = (sort: Sort, id: unknown): boolean => {
    if (typeof id !== 'string') return false;
    const e = byId.get(id);
    const round = e?.kind === 'circle' || e?.kind === 'arc';
    switch (sort) {
      case 'P':
        return pointIds.has(id);
      case 'L':
        return e?.kind === 'line';
      case 'R':
        return round;
      case 'X':
        return pointIds.has(id) || round;
      case 'C':
        return round || e?.kind === 'line';
    }
  };
  const constraints = list('constraints').filter((c) => {
    const q = c as Record<string, unknown> | null;
    const kind = q?.kind;
    if (!q || typeof q.id !== 'string' || !(CONSTRAINT_KINDS as readonly unknown[]).includes(kind)) {
      dropped.push(`constraint ${name(c)}: unknown kind ${JSON.stringify(kind ?? null)}`);
      return false;
    }
    const refs = Array.isArray(q.refs) ? q.refs : [];
    const forms = FORMS[kind as string];
    let ok = forms.some((f) => f.length === refs.length && f.every((s, i) => fits(s, refs[i])));
    // a tangent needs a circle or arc among its two curves
    if (ok && kind === 'tangent') ok = refs.some((r) => fits('R', r));
    if (ok && q.value !== undefined && !finite(q.value)) ok = false;
    if (!ok) dropped.push(`${kind} ${q.id}: missing or wrong references`);
    return ok;
  }) as SkConstraint[];
  if (!dropped.length && raw === input) return { sketch: input as SketchData, dropped };
  return { sketch: { points, entities, constraints }, dropped };
}
