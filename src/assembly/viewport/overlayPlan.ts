// What the assembly overlay shows, decided from the store's state alone: tints of occurrences, joint glyphs,
// snap dots and where the move manipulator stands. The three.js layer only draws this plan.
import type { V3 } from '../../model/types';
import { frameMatrix, alignMatrix } from '../solve/solve';
import { mul } from '../solve/matrix';
import type { AsmDoc, Joint } from '../types';
import type { AsmPointerState, HoverSnap } from './host';
import { boxCentre } from './pointer';

export const TINT = {
  hover: { color: 0xa497ff, opacity: 0.22 },
  selected: { color: 0x6e5bf4, opacity: 0.3 },
  first: { color: 0x34c759, opacity: 0.3 },
  second: { color: 0x4fb3ff, opacity: 0.3 },
} as const;

export const GLYPH = {
  ok: 0xf5c542,
  problem: 0xff453a,
  picked: 0x34c759,
  snap: 0xffd84a,
} as const;

export interface Tint {
  occ: string;
  color: number;
  opacity: number;
}

export interface Glyph {
  /** Column-major world frame: the ring lies in its XY plane, the axes along its columns. */
  M: number[];
  px: number;
  color: number;
  axes: boolean;
}

export interface OverlayPlan {
  tints: Tint[];
  glyphs: Glyph[];
  dots: { p: V3; px: number; color: number }[];
  /** The manipulator's centre while the move command runs; null: none. */
  manipulator: V3 | null;
}

/** The world frame of a joint at component 2: its occurrence's placement × its origin × the joint's alignment. */
export function jointFrame(doc: AsmDoc, j: Joint): number[] | null {
  const b = doc.occurrences.find((o) => o.id === j.b.occ);
  return b ? mul(mul(b.T, frameMatrix(j.b)), alignMatrix(j)) : null;
}

export interface PlanInput {
  state: AsmPointerState;
  status: Readonly<Record<string, string | undefined>>;
  snap: HoverSnap | null;
  /** Each shown occurrence's composed body boxes ([xmin, ymin, zmin, xmax, ymax, zmax]). */
  boxes: (occ: string) => readonly (readonly number[])[];
}

const EMPTY: OverlayPlan = { tints: [], glyphs: [], dots: [], manipulator: null };

export function overlayPlan({ state: s, status, snap, boxes }: PlanInput): OverlayPlan {
  const doc = s.doc;
  if (!doc || s.editing) return EMPTY;
  const tool = s.tool;
  const plan: OverlayPlan = { tints: [], glyphs: [], dots: [], manipulator: null };
  const joint = tool?.kind === 'joint' ? tool : null;
  const clicking = !!joint && joint.asBuilt && joint.step < 2;
  if (s.hover?.kind === 'occ' && (!joint || clicking)) plan.tints.push({ occ: s.hover.id, ...TINT.hover });
  for (const e of s.sel) if (e.kind === 'occ') plan.tints.push({ occ: e.id, ...TINT.selected });
  if (joint?.asBuilt) {
    if (joint.occA) plan.tints.push({ occ: joint.occA, ...TINT.first });
    if (joint.occB) plan.tints.push({ occ: joint.occB, ...TINT.second });
  }
  const glyphOf = (j: Joint, px: number, color?: number) => {
    const M = jointFrame(doc, j);
    if (M) plan.glyphs.push({ M, px, color: color ?? (status[j.id] ? GLYPH.problem : GLYPH.ok), axes: true });
  };
  for (const e of s.sel) {
    const j = e.kind === 'joint' ? doc.joints.find((x) => x.id === e.id) : undefined;
    if (j) glyphOf(j, 15);
  }
  if (joint) {
    const placed = joint.step >= (joint.asBuilt ? 3 : 2);
    const a = doc.occurrences.find((o) => o.id === joint.draft.a.occ);
    if (!joint.asBuilt && joint.step >= 1 && a)
      plan.glyphs.push({ M: mul(a.T, frameMatrix(joint.draft.a)), px: 13, color: GLYPH.picked, axes: true });
    if (placed) glyphOf(joint.draft, 17, status[joint.draft.id] ? GLYPH.problem : GLYPH.ok);
    if (snap) {
      const { o, z, x } = snap.world;
      plan.glyphs.push({ M: frameMatrix({ o, z, x }), px: 14, color: GLYPH.snap, axes: true });
      for (const p of snap.dots) plan.dots.push({ p, px: 8, color: GLYPH.snap });
    }
  }
  if (tool?.kind === 'drive' && tool.joint) {
    const j = doc.joints.find((x) => x.id === tool.joint);
    if (j) glyphOf(j, 15, GLYPH.ok);
  }
  if (tool?.kind === 'move') {
    const first = doc.occurrences.find((o) => o.id === tool.occs[0]);
    plan.manipulator =
      boxCentre(tool.occs.flatMap((id) => boxes(id))) ?? (first ? [first.T[12], first.T[13], first.T[14]] : [0, 0, 0]);
  }
  return plan;
}
