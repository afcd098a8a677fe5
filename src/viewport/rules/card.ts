// The texts around the 3D view as plain functions: the running command's input steps, the active step and
// the automatic advance between steps, the pick mode's tip, the mode banner and the hint line.
import { FEATURE_KINDS, type PickMode } from '../../model/kinds';
import type { Command, DocState } from '../../model/store/state';
import type { Feature, LenUnit } from '../../model/types';
import { fineStep, type StepContext, type ToolStep } from '../../model/toolSteps';

export type { ToolStep } from '../../model/toolSteps';

/** What a command's card reads besides the command. */
export interface CardContext {
  features: readonly Feature[];
  unit: LenUnit;
}

const stepContext = (c: Command, ctx: CardContext): StepContext => ({
  draft: c.draft,
  start: c.start,
  editing: c.editId != null,
  features: ctx.features,
  unit: ctx.unit,
});

/** Rows reach their own feature type through the command's kind; the call is typed per kind in the row. */
type AnyCard = {
  steps: (c: StepContext) => ToolStep[];
  values?: string | ((c: StepContext) => string | null);
};

const cardOf = (c: Command): AnyCard | undefined => FEATURE_KINDS[c.kind].card as AnyCard | undefined;

/** The input steps of the running command (none for a kind whose row has no card). */
export function commandSteps(c: Command, ctx: CardContext): ToolStep[] {
  return cardOf(c)?.steps(stepContext(c, ctx)) ?? [];
}

/** The text that says which values to set; a kind without a card sends the user to the panel. */
export function valuesText(c: Command, ctx: CardContext): string | null {
  const card = cardOf(c);
  if (!card) return 'Set the values in the panel';
  const v = card.values;
  if (v == null) return null;
  return typeof v === 'string' ? v : v(stepContext(c, ctx));
}

/** The closing line of a command's card. */
export function finishText(c: Command): string {
  if (c.kind === 'sketch3d') return 'OK / Enter finishes the 3D sketch';
  return c.editId != null ? 'OK / Enter applies the change' : 'OK / Enter creates it';
}

/** The highlighted step: the current pick mode's step that is not done, else the first not done; −1 for none. */
export function activeStep(steps: readonly ToolStep[], pick: PickMode | null): number {
  const mine = pick == null ? -1 : steps.findIndex((s) => s.pick === pick && !s.done);
  return mine >= 0 ? mine : steps.findIndex((s) => !s.done);
}

/**
 * The pick mode to move on to after the current mode's step was answered (or the command just started):
 * the first later step with a pick mode that is not done; null when the mode stays.
 */
export function advancePick(
  steps: readonly ToolStep[],
  pick: PickMode,
  justStarted: boolean,
  wasDone: boolean,
): PickMode | null {
  const at = steps.findIndex((s) => s.pick === pick);
  if (at < 0) return null;
  const step = steps[at];
  if (step.stay || !step.done || !(justStarted || !wasDone)) return null;
  return steps.slice(at + 1).find((s) => s.pick && !s.done)?.pick ?? null;
}

const singular = (unit: string): string =>
  unit.endsWith('ies') ? `${unit.slice(0, -3)}y` : unit.endsWith('s') ? unit.slice(0, -1) : unit;

/** The mark in front of a step: a tick when done, its number among several, else an arrow. */
export function stepMark(step: ToolStep, index: number, count: number): string {
  if (step.done) return '✓';
  return count > 1 ? String(index + 1) : '›';
}

/** A step's line after its mark: the label, the count, "optional" and the automatic choice. */
export function stepLine(step: ToolStep): string {
  let text = step.label;
  if (step.count != null) {
    const unit = step.unit ?? 'selected';
    text += ` · ${step.count} ${step.count === 1 ? singular(unit) : unit}`;
  }
  if (step.optional && !step.done) text += ' · optional';
  if (step.auto) text += ` · ${step.auto}`;
  return text;
}

/** The tip of a pick mode, for the step that has none of its own. */
export function pickHint(c: Command, ctx: CardContext & { sketchName?: (id: string) => string }): string | null {
  const d = c.draft;
  const fine = fineStep(ctx.unit);
  switch (c.pick) {
    case 'region':
      return d.type === 'loft'
        ? 'Click profiles in loft order  ·  Ctrl+click removes'
        : 'Violet = used, grey dashed = not  ·  click a profile to add / remove it  ·  Ctrl+click removes';
    case 'axis':
      return 'Click a sketch line to use as the axis';
    case 'edge':
      return 'Click edges  ·  click again or Ctrl+click to remove';
    case 'face':
      return d.type === 'moveBody'
        ? `Click the part to move  ·  drag an arrow (along X / Y / Z) or a square (in that plane) · Shift = ${fine}  ·  or type the distances`
        : 'Click faces  ·  click again or Ctrl+click to remove';
    case 'facePoint': {
      const sketch = d.type === 'hole' ? d.sketch : undefined;
      if (sketch) {
        const name = ctx.sketchName?.(sketch) ?? ctx.features.find((f) => f.id === sketch)?.name ?? sketch;
        return `Holes on the points of ${name}  ·  or click a planar face to place centers`;
      }
      return 'Click on a planar face to place hole centers';
    }
    case 'plane':
      if (d.type === 'workPlane') {
        return d.method === 'angle'
          ? 'Angle: click the face / plane to start from and the edge or sketch line to turn around  ·  type the angle in the panel'
          : `Click a plane or planar face  ·  drag it to set the offset (Shift = ${fine} steps)  ·  click a work axis, edge or line to incline it (then type the angle)`;
      }
      return d.type === 'split'
        ? 'Click a plane or planar face to split with'
        : 'Click an origin plane or planar face to mirror about';
    case 'path':
      return 'Click sketch curves for the path / profile';
    case 'curves':
      return 'Click the sketch curves for the surface (open curves work)  ·  none = all curves of the sketch';
    case 'cylinder':
      return 'Click a cylindrical face (shaft or hole)';
    case 'point3d':
      if (d.type === 'workPlane') {
        const n = d.pts?.length ?? 0;
        return n >= 3
          ? 'Plane through the 3 points  ·  OK to finish, or click again to start over'
          : `Click point ${n + 1} of 3  ·  snaps to model corners (green dot)`;
      }
      if (d.type === 'workPoint') return 'Click on the model to place the point';
      return 'Click points on the model, or in space (on the X/Y/Z plane facing you, through the last point)  ·  rotate the view to go up/down  ·  OK / Enter to edit the points';
    case 'edit3d':
      return c.sel == null
        ? 'Edit points: click a point to move it  ·  OK finishes the 3D sketch'
        : `P${c.sel + 1}: drag an arrow to move along X / Y / Z, or a square to move in that plane (Shift = ${fine})  ·  click another point, or OK to finish`;
    case 'axisRef':
      return d.type === 'patternCirc'
        ? 'Click the centre bore (round face), a straight edge or a face to turn the copies around  ·  or pick X / Y / Z in the panel'
        : 'Click two points · a point + a plane / line · two planes · or an edge, line or round face';
    case 'fixedPlane':
      return 'Click the fixed (neutral) plane or face';
    default:
      return null;
  }
}

/** The tip under a command's card: the active step's own hint, else the pick mode's. */
export function commandTip(c: Command, ctx: CardContext): string | null {
  const steps = commandSteps(c, ctx);
  const mine = steps.find((s) => s.pick === c.pick && !s.done) ?? steps.find((s) => s.pick === c.pick);
  return mine?.hint ?? pickHint(c, ctx);
}

export type BannerKind = 'sk2' | 'sk3' | 'work' | 'cmd';

/** The banner at the top left of the view and the colour of the frame around it. */
export interface Banner {
  kind: BannerKind;
  title: string;
  line: string;
  /** The symbol's icon name. */
  icon: string;
  button?: 'Finish Sketch' | 'Cancel' | 'Done';
}

type BannerState = Pick<DocState, 'mode' | 'pickingSketchPlane' | 'command' | 'measure' | 'features'> & {
  /** The open sketch's name. */
  sketchName?: string;
  /** The active sketch tool's display name. */
  toolName?: string;
  /** A face being dragged to offset a new sketch's plane: the offset as text with its unit. */
  planeOffset?: string | null;
};

const WORK_KINDS = new Set(['workPlane', 'workAxis', 'workPoint', 'ucs']);

/** The mode banner, by the first case that applies; null when no mode is on. */
export function bannerOf(s: BannerState): Banner | null {
  if (s.mode === 'sketch') {
    return {
      kind: 'sk2',
      title: '2D SKETCH',
      line: `${s.sketchName ?? ''}  ·  ${s.toolName ?? ''}`,
      icon: 'sketch',
      button: 'Finish Sketch',
    };
  }
  if (s.planeOffset != null) {
    return {
      kind: 'sk2',
      title: 'NEW 2D SKETCH',
      line: `Plane offset ${s.planeOffset}  ·  release to start sketching`,
      icon: 'sketch',
    };
  }
  if (s.pickingSketchPlane) {
    return {
      kind: 'sk2',
      title: 'NEW 2D SKETCH',
      line: 'Click a plane or a flat face (drag it to offset the plane)',
      icon: 'sketch',
      button: 'Cancel',
    };
  }
  const c = s.command;
  if (c) {
    const row = FEATURE_KINDS[c.kind];
    const edited = c.editId != null ? s.features.find((f) => f.id === c.editId) : undefined;
    return {
      kind: c.kind === 'sketch3d' ? 'sk3' : WORK_KINDS.has(c.kind) ? 'work' : 'cmd',
      title: (edited ? `EDIT ${edited.name}` : row.label).toUpperCase(),
      line: edited ? row.label : 'OK / Enter creates it  ·  Esc cancels',
      icon: row.icon || 'more',
      button: 'Cancel',
    };
  }
  if (s.measure) return { kind: 'cmd', title: 'MEASURE', line: 'Esc ends', icon: 'measure', button: 'Done' };
  return null;
}

type HintState = Pick<DocState, 'env' | 'mode' | 'command' | 'measure' | 'pickingSketchPlane'> & {
  /** A scan fit waiting for its click. */
  fit?: 'plane' | 'cylinder' | null;
  /** The open sketch's tool is the select tool. */
  selectTool?: boolean;
  /** The sketch tool's current step. */
  sketchStep?: string | null;
  /** The surface type of the hovered face. */
  hoveredFace?: string | null;
};

/** The hint line at the bottom of the view; null when there is none. */
export function hintLine(s: HintState, ctx: CardContext): string | null {
  if (s.env === 'render') return null;
  if (s.fit) {
    return s.fit === 'plane'
      ? 'Click a flat area of the scan  ·  Esc cancels'
      : 'Click a round area of the scan  ·  Esc cancels';
  }
  if (s.mode === 'sketch') return s.selectTool ? null : (s.sketchStep ?? null);
  const c = s.command;
  if (c) {
    const steps = commandSteps(c, ctx);
    const next = steps.find((x) => x.pick === c.pick && !x.done) ?? steps.find((x) => !x.done);
    if (next) return next.label;
    const values = valuesText(c, ctx);
    const finish = finishText(c);
    return values ? `${values}  ·  ${finish}` : finish;
  }
  if (s.measure) {
    return s.measure.pts.length >= 2
      ? 'Click to start a new measurement · Esc to finish'
      : 'Click two points on faces or edges';
  }
  if (s.pickingSketchPlane) {
    return 'Click an origin plane, work plane or flat face  ·  press on a face and drag = offset plane  ·  Esc cancels';
  }
  return s.hoveredFace ? `Face (${s.hoveredFace})` : null;
}
