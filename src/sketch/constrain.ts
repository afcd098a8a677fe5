// Geometric constraints from picks, merging points, Delete Constraints and Auto Constrain, without a screen.
import { dist, sub } from './geom2';
import { SketchView } from './dims';
import { pointIdsOf } from './ops';
import { isDimension, type ConstraintKind, type SkConstraint, type SkEntity, type SketchData, type V2 } from './types';
import { CONSTRAINT_TOOL_IDS } from './toolIds';

/** The tools that add a geometric constraint by picks. */
export const CONSTRAINT_TOOLS = CONSTRAINT_TOOL_IDS;
export type ConstraintTool = (typeof CONSTRAINT_TOOLS)[number];

export const MSG_CONFLICT = 'Constraint conflicts with existing constraints';

/** Hands a sketch to the editor, which solves it; false when it was rejected. */
export type Commit = (next: SketchData) => boolean;
export type NewId = (prefix: string) => string;

type Shape = 'point' | 'line' | 'round' | 'other';

/** A pick resolved: a point entity stands for its point. */
function shapeOf(v: SketchView, id: string): { id: string; shape: Shape } {
  if (v.isPoint(id)) return { id, shape: 'point' };
  const e = v.ent(id);
  if (e?.kind === 'point') return { id: e.p, shape: 'point' };
  if (e?.kind === 'line') return { id, shape: 'line' };
  if (e?.kind === 'circle' || e?.kind === 'arc') return { id, shape: 'round' };
  return { id, shape: 'other' };
}

/** What the picks so far make: wait for more, clear them, merge two points, or add constraints. */
export type PickResult =
  | { do: 'wait' }
  | { do: 'clear' }
  | { do: 'merge'; keep: string; drop: string }
  | { do: 'add'; cons: Omit<SkConstraint, 'id'>[]; fallback?: Omit<SkConstraint, 'id'>[] };

/** Decides what a constraint tool does with its picks (ids of points or entities, in pick order). */
export function constraintFromPicks(sk: SketchData, tool: ConstraintTool, picks: readonly string[]): PickResult {
  const v = new SketchView(sk);
  const ps = picks.map((id) => shapeOf(v, id));
  const [a, b, c] = ps;
  const kinds = ps.map((p) => p.shape);
  const add = (kind: ConstraintKind, refs: string[], extra: Partial<SkConstraint> = {}): PickResult => ({
    do: 'add',
    cons: [{ kind, refs, ...extra }],
  });
  if (ps.length === 0) return { do: 'wait' };
  if (tool === 'fix') return a.shape === 'point' ? add('fix', [a.id]) : { do: 'clear' };
  if (tool === 'symmetric') {
    if (a.shape !== 'point' || (b && b.shape !== 'point')) return { do: 'clear' };
    if (!c) return { do: 'wait' };
    return c.shape === 'line' && a.id !== b.id ? add('symmetric', [a.id, b.id, c.id]) : { do: 'clear' };
  }
  if ((tool === 'horizontal' || tool === 'vertical') && a.shape === 'line') return add(tool, [a.id]);
  if (ps.length < 2) return { do: 'wait' };
  if (ps.length > 2 || a.id === b.id) return { do: 'clear' };
  const has = (s: Shape) => kinds.includes(s);
  const pair = (s1: Shape, s2: Shape) => (a.shape === s1 && b.shape === s2) || (a.shape === s2 && b.shape === s1);
  const pointFirst = () => (a.shape === 'point' ? [a.id, b.id] : [b.id, a.id]);
  switch (tool) {
    case 'horizontal':
    case 'vertical':
      return a.shape === 'point' && b.shape === 'point' ? add(tool, [a.id, b.id]) : { do: 'clear' };
    case 'coincident':
      if (a.shape === 'point' && b.shape === 'point') return { do: 'merge', keep: a.id, drop: b.id };
      if (pair('point', 'line')) return add('pointOnLine', pointFirst());
      if (pair('point', 'round')) return add('pointOnCircle', pointFirst());
      return { do: 'clear' };
    case 'midpoint':
      return pair('point', 'line') ? add('midpoint', pointFirst()) : { do: 'clear' };
    case 'parallel':
    case 'perpendicular':
    case 'collinear':
      return a.shape === 'line' && b.shape === 'line' ? add(tool, [a.id, b.id]) : { do: 'clear' };
    case 'concentric':
      return a.shape === 'round' && b.shape === 'round' ? add('concentric', [a.id, b.id]) : { do: 'clear' };
    case 'equal':
      return (a.shape === 'line' && b.shape === 'line') || (a.shape === 'round' && b.shape === 'round')
        ? add('equal', [a.id, b.id])
        : { do: 'clear' };
    case 'tangent':
    case 'smooth': {
      const curve = (s: Shape) => s === 'line' || s === 'round';
      if (!curve(a.shape) || !curve(b.shape) || !has('round')) return { do: 'clear' };
      return tangentPicks(v, sk, a.id, b.id);
    }
  }
}

function tangentPicks(v: SketchView, sk: SketchData, a: string, b: string): PickResult {
  const la = v.line(a);
  const lb = v.line(b);
  if (!la && !lb) {
    const far = dist(v.C(a), v.C(b)) > Math.max(v.R(a), v.R(b));
    return { do: 'add', cons: [{ kind: 'tangent', refs: [a, b], s: far ? 1 : -1 }] };
  }
  const tangent: Omit<SkConstraint, 'id'> = { kind: 'tangent', refs: [a, b], s: 1 };
  const lineId = la ? a : b;
  const curveId = la ? b : a;
  const line = v.ent(lineId) as { p1: string; p2: string };
  const centre = v.C(curveId);
  const r = v.R(curveId);
  const gap = (p: string) => Math.abs(dist(v.P(p), centre) - r);
  const near = gap(line.p1) <= gap(line.p2) ? line.p1 : line.p2;
  const curve = v.ent(curveId) as SkEntity;
  const arcEnd = curve.kind === 'arc' && (curve.p1 === near || curve.p2 === near);
  const already = sk.constraints.some((c) => c.kind === 'pointOnCircle' && c.refs[0] === near && c.refs[1] === curveId);
  if (arcEnd || already) return { do: 'add', cons: [tangent] };
  return { do: 'add', cons: [tangent, { kind: 'pointOnCircle', refs: [near, curveId] }], fallback: [tangent] };
}

/** Joins two points into one: every reference to `drop` names `keep`; a fixed point always survives. */
export function mergePoints(sk: SketchData, keep: string, drop: string): SketchData {
  const fixedIds = new Set(sk.points.filter((p) => p.fixed).map((p) => p.id));
  if (fixedIds.has(drop) && !fixedIds.has(keep)) [keep, drop] = [drop, keep];
  const swap = (id: string) => (id === drop ? keep : id);
  const entities = sk.entities.map((e): SkEntity => {
    switch (e.kind) {
      case 'line':
        return { ...e, p1: swap(e.p1), p2: swap(e.p2) };
      case 'arc':
        return { ...e, c: swap(e.c), p1: swap(e.p1), p2: swap(e.p2) };
      case 'circle':
      case 'ellipse':
        return { ...e, c: swap(e.c) };
      case 'spline':
        return { ...e, pts: e.pts.map(swap) };
      case 'point':
      case 'text':
        return { ...e, p: swap(e.p) };
    }
  });
  return {
    points: sk.points.filter((p) => p.id !== drop),
    entities,
    constraints: sk.constraints.map((c) => (c.refs.includes(drop) ? { ...c, refs: c.refs.map(swap) } : c)),
  };
}

/** Carries out a constraint tool's picks. `done` is true when the picks are used up (made or cleared). */
export function applyPicks(
  sk: SketchData,
  tool: ConstraintTool,
  picks: readonly string[],
  commit: Commit,
  newId: NewId,
): { done: boolean; error?: string } {
  const r = constraintFromPicks(sk, tool, picks);
  if (r.do === 'wait') return { done: false };
  if (r.do === 'clear') return { done: true };
  if (r.do === 'merge')
    return commit(mergePoints(sk, r.keep, r.drop)) ? { done: true } : { done: true, error: MSG_CONFLICT };
  const withCons = (list: Omit<SkConstraint, 'id'>[]) => ({
    ...sk,
    constraints: [...sk.constraints, ...list.map((c) => ({ id: newId('c'), ...c }))],
  });
  if (commit(withCons(r.cons))) return { done: true };
  if (r.fallback && commit(withCons(r.fallback))) return { done: true };
  return { done: true, error: MSG_CONFLICT };
}

/** The step and tip the constraint tool shows with `n` picks made. */
export function constraintPrompt(tool: ConstraintTool, n: number): { step: string; tip?: string } {
  switch (tool) {
    case 'fix':
      return { step: 'Click a point or line to lock it in place' };
    case 'horizontal':
    case 'vertical':
      return {
        step: n === 0 ? 'Click a line  ·  or two points' : 'Click the second point',
        tip: `Makes it ${tool}  ·  applied at once - click the next one, or OK / Esc when done`,
      };
    case 'coincident':
      return { step: n === 0 ? 'Click a point' : 'Click the second point, line or curve' };
    case 'symmetric':
      return { step: ['Click the first point', 'Click the second point', 'Click the symmetry line'][Math.min(n, 2)] };
    case 'tangent':
      return { step: n === 0 ? 'Click a line or curve' : 'Click the circle / arc it should touch' };
    case 'smooth':
      return {
        step:
          n === 0
            ? 'Click the first curve (spline, arc or line)'
            : 'Click the second curve (it must meet the first at an end point)',
        tip: 'Smooth = no kink and no jump in curvature (G2)',
      };
    default: {
      const what =
        tool === 'parallel' || tool === 'perpendicular' || tool === 'collinear'
          ? 'line'
          : tool === 'equal'
            ? 'line or circle'
            : tool === 'concentric'
              ? 'circle or arc'
              : 'items';
      return { step: `${n === 0 ? 'Click the first' : 'Click the second'} ${what}` };
    }
  }
}

// ---- Delete Constraints -----------------------------------------------------------------------

/** Removes every geometric constraint that is selected or refers to a selected item or a point of a selected entity. */
export function deleteConstraintsOf(sk: SketchData, selection: readonly string[]): { sketch: SketchData; n: number } {
  const ids = new Set(selection);
  for (const e of sk.entities) if (ids.has(e.id)) for (const p of pointIdsOf(e)) ids.add(p);
  const keep = sk.constraints.filter((c) => isDimension(c.kind) || !(ids.has(c.id) || c.refs.some((r) => ids.has(r))));
  return { sketch: { ...sk, constraints: keep }, n: sk.constraints.length - keep.length };
}

export const deletedText = (n: number): string => `Deleted ${n} constraint${n > 1 ? 's' : ''}`;
export const MSG_NO_GEOMETRIC = 'No geometric constraints on the selection';

// ---- Auto Constrain -----------------------------------------------------------------------------

/** The points that characterise an entity for Auto Constrain. */
function characteristic(e: SkEntity): string[] {
  switch (e.kind) {
    case 'line':
      return [e.p1, e.p2];
    case 'arc':
      return [e.p1, e.p2, e.c];
    case 'circle':
    case 'ellipse':
      return [e.c];
    case 'spline':
      return e.pts.length ? [e.pts[0], e.pts[e.pts.length - 1]] : [];
    case 'point':
      return [e.p];
    case 'text':
      return [];
  }
}

const SQUARE_TOL = 2;

/**
 * Merges points lying within `tol` of each other and makes nearly horizontal or vertical lines exact,
 * on the given entities (all when none). Each change is committed on its own and the next one reads the
 * solved sketch (`read`); returns the number of changes made.
 */
export function autoConstrain(
  read: () => SketchData,
  entityIds: readonly string[] | null,
  tol: number,
  commit: Commit,
  newId: NewId,
): number {
  let sk = read();
  const ids = new Set(entityIds && entityIds.length ? entityIds : sk.entities.map((e) => e.id));
  const targets = () => sk.entities.filter((e) => ids.has(e.id));
  const pts = [...new Set(targets().flatMap(characteristic))];
  let n = 0;
  const attempt = (next: SketchData): boolean => {
    if (!commit(next)) return false;
    sk = read();
    return true;
  };
  for (let i = 0; i < pts.length; i++)
    for (let j = i + 1; j < pts.length; j++) {
      const v = new SketchView(sk);
      if (!v.isPoint(pts[i]) || !v.isPoint(pts[j])) continue;
      if (dist(v.P(pts[i]), v.P(pts[j])) > tol) continue;
      const before = sk.points.length;
      if (attempt(mergePoints(sk, pts[i], pts[j])) && sk.points.length < before) n++;
    }
  for (const e of targets()) {
    if (e.kind !== 'line') continue;
    const squared = sk.constraints.some(
      (c) =>
        ((c.kind === 'horizontal' || c.kind === 'vertical') && c.refs.length === 1 && c.refs[0] === e.id) ||
        (c.kind === 'angle' && c.refs.includes(e.id)),
    );
    if (squared) continue;
    const v = new SketchView(sk);
    const d: V2 = sub(v.P(e.p2), v.P(e.p1));
    if (Math.hypot(d[0], d[1]) < 1e-12) continue;
    const off = (Math.atan2(Math.abs(d[1]), Math.abs(d[0])) * 180) / Math.PI;
    const kind: ConstraintKind | null = off <= SQUARE_TOL ? 'horizontal' : off >= 90 - SQUARE_TOL ? 'vertical' : null;
    if (!kind) continue;
    if (attempt({ ...sk, constraints: [...sk.constraints, { id: newId('c'), kind, refs: [e.id] }] })) n++;
  }
  return n;
}

export const autoConstrainText = (n: number): string =>
  n > 0 ? `Auto Constrain: added ${n} constraint${n > 1 ? 's' : ''}` : 'Auto Constrain: nothing to add';
