// The global keyboard shortcuts of the main window, applied to the part store in a fixed order.
import { VISUAL_STYLES, type StoreState } from '../model/store';
import type { C3, Feature, Sketch3dFeature } from '../model/types';
import { shellHooks, type KeyLike, type ShellHooks } from './shellHooks';
import { unavailable } from './ribbonPanels';

/** Single keys that choose a sketch tool while a sketch is open. */
export const SKETCH_KEYS: Readonly<Record<string, string>> = {
  l: 'line',
  r: 'rect',
  c: 'circle',
  a: 'arc',
  p: 'point',
  d: 'dimension',
  x: 'trim',
  o: 'offset',
  m: 'move',
  t: 'text',
};

/** Feature commands started by a single key outside sketches. */
const COMMAND_KEYS = { e: 'extrude', r: 'revolve', f: 'fillet', c: 'chamfer', h: 'hole' } as const;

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

function ctrlKeys(e: KeyLike, s: StoreState, hooks: ShellHooks): void {
  const k = e.key.toLowerCase();
  const drawing = s.env === 'drawing' ? hooks.drawing : undefined;
  if (k === 'z' || k === 'y') {
    const redo = k === 'y' || e.shiftKey;
    if (drawing) {
      if (redo) drawing.redo();
      else drawing.undo();
    } else if (s.env !== 'drawing') {
      if (redo) s.redo();
      else s.undo();
    }
    return;
  }
  const files = hooks.files;
  if (!files) {
    if (k !== 'n') unavailable(k === 's' ? (e.shiftKey ? 'Save As' : 'Save') : 'Open')();
    return;
  }
  if (k === 's') {
    if (e.shiftKey) files.saveAs();
    else files.save();
  } else if (k === 'o') files.open();
  else if (k === 'n') files.newDocument();
}

/**
 * Applies one key-down to the store; true when the shell used it (the caller then prevents the
 * browser's default). `inField` is true for keys typed into an input, select or textarea.
 */
export function handleGlobalKey(
  e: KeyLike,
  inField: boolean,
  store: StoreAccess,
  hooks: ShellHooks = shellHooks,
): boolean {
  if (inField) return false;
  if (hooks.assemblyKey?.(e)) return true;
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
    ctrlKeys(e, s, hooks);
    return true;
  }

  if (s.env === 'drawing') {
    const d = hooks.drawing;
    if (key === 'Escape' || key === 'Enter') {
      if (!d?.endTool() && key === 'Escape') s.setEnv('model');
      return true;
    }
    if (isDelete(key)) {
      d?.deleteSelected();
      return true;
    }
    return false;
  }

  if (key === 'Escape' && s.env === 'mesh' && hooks.meshFitEscape?.()) return true;

  if (key === 'Enter' && s.mode === 'sketch' && hooks.sketchKey?.(e)) return true;

  if (key === 'Escape') {
    if (s.mode === 'sketch' && hooks.sketchKey?.(e)) return true;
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
      hooks.sketchDelete?.();
      return true;
    }
    if (hooks.sketchKey?.(e)) return true;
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
  const kind = COMMAND_KEYS[lower as keyof typeof COMMAND_KEYS];
  if (kind) {
    s.startCommand(kind);
    return true;
  }
  return false;
}
