// The global keyboard shortcuts of the main window, applied to the part store in a fixed order.
import { VISUAL_STYLES, type CommandKind, type StoreState } from '../model/store';
import { FEATURE_KINDS } from '../model/kinds';
import type { C3, Feature, Sketch3dFeature } from '../model/types';
import { commandOf, useEnvironments, type KeyLike, type Registered } from '../environments/registry';
import { commandOr } from './commands';
import { SKETCH_KEYS } from '../viewport/sketch/tools';

/** Feature commands started by a single key outside sketches: the keys their 3D Model buttons show. */
const COMMAND_KEYS = Object.fromEntries(
  Object.entries(FEATURE_KINDS).flatMap(([kind, row]) =>
    (row.ribbon ?? []).flatMap((p) => (p.tab === 'model' && p.key && !p.action ? [[p.key.toLowerCase(), kind]] : [])),
  ),
) as Readonly<Record<string, CommandKind>>;

export interface StoreAccess {
  get: () => StoreState;
  set: (patch: Partial<StoreState>) => void;
}

const isDelete = (k: string) => k === 'Delete' || k === 'Backspace';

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

function ctrlKeys(e: KeyLike, s: StoreState, envs: Registered): void {
  const k = e.key.toLowerCase();
  if (k === 'z' || k === 'y') {
    const redo = k === 'y' || e.shiftKey;
    // the drawing's own history, so that Ctrl+Z on a sheet never undoes the model
    const own = s.env === 'drawing' ? envs.drawing?.history : s;
    if (redo) own?.redo();
    else own?.undo();
    return;
  }
  if (k === 's') commandOr(e.shiftKey ? 'file.saveAs' : 'file.save', e.shiftKey ? 'Save As' : 'Save')();
  else if (k === 'o') commandOr('file.open', 'Open')();
  // without file operations the shell opens the new-design dialog before this
  else if (k === 'n') commandOf('file.new')?.();
}

/**
 * Applies one key-down to the store; true when the shell used it (the caller then prevents the
 * browser's default). `inField` is true for keys typed into an input, select or textarea.
 */
export function handleGlobalKey(e: KeyLike, inField: boolean, store: StoreAccess): boolean {
  if (inField) return false;
  const envs = useEnvironments.getState().envs;
  if (envs.assembly?.keys?.(e)) return true;
  let s = store.get();
  const key = e.key;
  const lower = key.toLowerCase();

  if (e.ctrlKey && !e.metaKey && /^[4-9]$/.test(key)) {
    const style = VISUAL_STYLES.find((v) => v.key === Number(key));
    if (style) {
      s.setView({ style: style.id });
      s.toast(style.label);
      return true;
    }
  }
  if (e.ctrlKey || e.metaKey) {
    if (!['z', 'y', 's', 'o', 'n'].includes(lower)) return false;
    ctrlKeys(e, s, envs);
    return true;
  }

  if (s.env === 'drawing') {
    // the drawing ends its running tool on Escape and Enter, and deletes its selection
    if (envs.drawing?.keys?.(e)) return true;
    if (key === 'Escape') s.setEnv('model');
    return key === 'Escape' || key === 'Enter' || isDelete(key);
  }

  if (key === 'Escape' && s.env === 'mesh' && envs.mesh?.keys?.(e)) return true;

  const sketchKey = (k: KeyLike) => s.mode === 'sketch' && envs.sketch?.keys?.(k) === true;
  if (key === 'Enter' && sketchKey(e)) return true;

  if (key === 'Escape') {
    if (sketchKey(e)) return true;
    if (s.measure) store.set({ measure: null });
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
    if (s.command) store.set({ command: { ...s.command, sel: undefined } });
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
