// The part modeller's keys: Escape and Enter for the running command or sketch, Delete, F6, the sketch's keys
// and the single keys that start feature commands.
import { useStore, type CommandKind } from '../../model/store';
import { FEATURE_KINDS } from '../../model/kinds';
import type { C3, Feature, Sketch3dFeature } from '../../model/types';
import { commandOf, environment, type KeyLike } from '../../environments/registry';
import type { StoreAccess } from '../keys';
import { SKETCH_KEYS } from '../../viewport/sketch/tools';

const access: StoreAccess = { get: useStore.getState };

const isDelete = (k: string) => k === 'Delete' || k === 'Backspace';

/** Feature commands started by a single key outside sketches: the keys their 3D Model buttons show. */
const COMMAND_KEYS = Object.fromEntries(
  Object.entries(FEATURE_KINDS).flatMap(([kind, row]) =>
    (row.ribbon ?? []).flatMap((p) => (p.tab === 'model' && p.key && !p.action ? [[p.key.toLowerCase(), kind]] : [])),
  ),
) as Readonly<Record<string, CommandKind>>;

/**
 * A 3D sketch without point `k` (0-based): its fix constraint and the constraints on its two segments
 * go, and later points and segments move down by one.
 */
export function removeSketch3dPoint(f: Sketch3dFeature, k: number): Sketch3dFeature {
  const constraints: C3[] = [];
  for (const c of f.constraints ?? []) {
    if (c.kind === 'fix') {
      if (c.a === k) continue;
      constraints.push(c.a > k ? { ...c, a: c.a - 1 } : c);
      continue;
    }
    const segs = c.b == null ? [c.a] : [c.a, c.b];
    if (segs.some((s) => s === k - 1 || s === k)) continue;
    const shift = (s: number) => (s > k ? s - 1 : s);
    constraints.push(c.b == null ? { ...c, a: shift(c.a) } : { ...c, a: shift(c.a), b: shift(c.b) });
  }
  return { ...f, points: f.points.filter((_, i) => i !== k), constraints };
}

/** The part modeller's keys, after the window's own and every other environment's; true when used. */
export function partKeys(e: KeyLike, store: StoreAccess = access): boolean {
  let s = store.get();
  const key = e.key;
  const lower = key.toLowerCase();

  const sketchKey = (k: KeyLike) => s.mode === 'sketch' && environment('sketch')?.keys?.(k) === true;
  if (key === 'Enter' && sketchKey(e)) return true;

  if (key === 'Escape') {
    if (sketchKey(e)) return true;
    if (s.measure) s.endMeasure();
    else if (s.env === 'render') s.setEnv('model');
    else if (s.command || s.pickingSketchPlane) s.cancelCommand();
    else if (s.mode === 'sketch') s.toast('Click Finish Sketch to leave the sketch');
    else {
      s.selectFeature(null);
      s.clearSelection();
    }
    return true;
  }

  const c = s.command;
  if (isDelete(key) && c && c.draft.type === 'sketch3d' && c.sel != null && c.sel < c.draft.points.length) {
    const n = c.sel;
    s.updateDraft(removeSketch3dPoint(c.draft, n) as Partial<Feature>);
    s = store.get();
    if (s.command) s.setCommandSel(undefined);
    s.toast(`Point P${n + 1} deleted  ·  Ctrl+Z brings it back`);
    return true;
  }

  if (key === 'Enter' && c) {
    s.okCommand();
    return true;
  }

  if (key === 'F6') {
    s.requestView('iso');
    return true;
  }

  if (s.mode === 'sketch') {
    if (key === 'F8' || key === 'F9') {
      const which = key === 'F8' ? 'ortho' : 'grid';
      const on = !s.options.snap[which];
      s.setOptions({ snap: { ...s.options.snap, [which]: on } });
      s.toast(`${which === 'ortho' ? 'Ortho' : 'Grid snap'} ${on ? 'on' : 'off'}`);
      return true;
    }
    if (isDelete(key)) {
      commandOf('sketch.delete')?.();
      return true;
    }
    if (sketchKey(e)) return true;
    const tool = SKETCH_KEYS[lower];
    if (tool && !e.altKey) {
      s.setSketchTool(tool);
      return true;
    }
    return false;
  }

  if (c || s.env === 'render') return false;

  if (isDelete(key) && s.featureSel) {
    const f = s.features.find((x) => x.id === s.featureSel);
    if (!f) return false;
    s.deleteFeature(f.id);
    store.get().toast(`Deleted ${f.name}  ·  Ctrl+Z brings it back`);
    return true;
  }

  if (e.altKey) return false;
  if (lower === 'm') {
    s.startMeasure();
    return true;
  }
  if (lower === 's') {
    s.beginSketchPlanePick();
    return true;
  }
  const kind = COMMAND_KEYS[lower];
  if (kind) {
    s.startCommand(kind);
    return true;
  }
  return false;
}
