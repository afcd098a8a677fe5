// The part store's view slice (selection, environments, Measure, panels, messages), and the presets and
// storage of the view settings and options that the options slice keeps.
import type {
  AppOptions,
  GetState,
  RenderSettings,
  Sel,
  SetState,
  SnapOptions,
  ViewActions,
  ViewColors,
  ViewSettings,
  ViewState,
  VisualStyle,
} from './state';

export const TOAST_MS = 4000;

export const VIEW_KEY = 'korvel.view';
export const OPTIONS_KEY = 'korvel.options';

export const VISUAL_STYLES: readonly { id: VisualStyle; label: string; key: number }[] = [
  { id: 'shaded', label: 'Shaded', key: 4 },
  { id: 'shadedHidden', label: 'Shaded with Hidden Edges', key: 5 },
  { id: 'shadedEdges', label: 'Shaded with Visible Edges Only', key: 6 },
  { id: 'wireframe', label: 'Wireframe', key: 7 },
  { id: 'wireHidden', label: 'Wireframe with Hidden Edges', key: 8 },
  { id: 'wireVisible', label: 'Wireframe with Visible Edges Only', key: 9 },
];

/** [id, name, CSS background (null: not a fixed one), light]. */
export const BACKGROUNDS: readonly [string, string, string | null, boolean][] = [
  ['theme', 'Theme (default)', null, false],
  ['photoBooth', 'Photo Booth', 'radial-gradient(ellipse at 50% 30%, #6b7079 0%, #3c4048 55%, #24272d 100%)', false],
  ['river', 'River Rubicon', 'linear-gradient(180deg, #3e4a52 0%, #6f7c76 60%, #9aa190 100%)', false],
  ['darkSky', 'Dark Sky', 'linear-gradient(180deg, #05070f 0%, #141c33 70%, #26314f 100%)', false],
  ['infinityPool', 'Infinity Pool', 'linear-gradient(180deg, #ffffff 0%, #eef1f5 100%)', true],
  ['greyRoom', 'Grey Room', 'linear-gradient(180deg, #b9bec6 0%, #d6d9de 65%, #e6e8eb 100%)', true],
  ['tranquility', 'Tranquility Blue', 'linear-gradient(180deg, #4a6a90 0%, #8eaacb 70%, #c3d4e6 100%)', false],
  ['custom', 'Custom colours', null, false],
];

export const DEFAULT_SNAP: Readonly<SnapOptions> = {
  endpoint: true,
  mid: true,
  int: true,
  quad: true,
  align: true,
  grid: false,
  ortho: false,
};

export const DEFAULT_VIEW: Readonly<ViewSettings> = { style: 'shadedEdges', perspective: false, grid: true };

export const DEFAULT_OPTIONS: Readonly<AppOptions> = {
  invertZoom: false,
  zoomSpeed: 1,
  showTriad: true,
  orbitButton: 'right',
  restoreViewOnExit: true,
  snap: DEFAULT_SNAP,
  showConstraints: true,
  theme: 'dark',
};

export const DEFAULT_RENDER: Readonly<RenderSettings> = {
  lighting: 'studio',
  ground: true,
  raytrace: true,
  maxSamples: 400,
  scale: 1,
};

function readStored(key: string): Record<string, unknown> | null {
  try {
    const text = globalThis.localStorage?.getItem(key);
    if (!text) return null;
    const value = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: unknown): void {
  try {
    globalThis.localStorage?.setItem(key, JSON.stringify(value));
  } catch {
    // the setting still applies until the program ends
  }
}

export function loadView(): ViewSettings {
  const stored = readStored(VIEW_KEY) ?? {};
  const view = { ...DEFAULT_VIEW, ...stored } as ViewSettings;
  if (!VISUAL_STYLES.some((v) => v.id === view.style)) view.style = 'shadedEdges';
  return view;
}

export function loadOptions(): AppOptions {
  const stored = readStored(OPTIONS_KEY) ?? {};
  const snap = stored.snap && typeof stored.snap === 'object' ? (stored.snap as Partial<SnapOptions>) : {};
  return { ...DEFAULT_OPTIONS, ...stored, snap: { ...DEFAULT_SNAP, ...snap } } as AppOptions;
}

/** Relative luminance of "#rrggbb", 0 to 1. */
function luminance(hex: string): number {
  const n = parseInt(hex.replace('#', ''), 16);
  const r = (n >> 16) & 255;
  const g = (n >> 8) & 255;
  const b = n & 255;
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

/** CSS and lightness of the user's own background colours, or null when none is set. */
export function customBackground(colors: ViewColors | undefined): { css: string; light: boolean } | null {
  if (!colors?.bgTop && !colors?.bgBottom) return null;
  const top = (colors.bgTop || colors.bgBottom)!;
  const bottom = colors.bgBottom || top;
  const css = top === bottom ? top : `linear-gradient(180deg, ${top} 0%, ${bottom} 100%)`;
  return { css, light: (luminance(top) + luminance(bottom)) / 2 > 0.6 };
}

export const samePick = (a: Sel, b: Sel): boolean =>
  a.kind === b.kind && a.body === b.body && a.index === b.index && a.sketch === b.sketch && a.label === b.label;

export function initialView(): ViewState {
  return {
    selection: [],
    message: null,
    showOriginPlanes: false,
    viewRequest: null,
    env: 'model',
    render: { ...DEFAULT_RENDER },
    measure: null,
    navMode: null,
    featureSel: null,
    panel: 'props',
    rendererInfo: '',
    analysis: null,
    sectionOffset: 0,
    showFlat: false,
    dialog: null,
  };
}

export function viewActions(set: SetState, get: GetState): ViewActions {
  return {
    select: (sel, additive) =>
      set((s) => {
        const has = s.selection.some((x) => samePick(x, sel));
        const without = s.selection.filter((x) => !samePick(x, sel));
        if (additive === 'remove') return { selection: without };
        if (additive === 'add') return { selection: has ? s.selection : [...s.selection, sel] };
        if (additive === true) return { selection: has ? without : [...s.selection, sel] };
        return { selection: has && s.selection.length === 1 ? [] : [sel] };
      }),
    clearSelection: () => set({ selection: [] }),
    setEnv: (e0) => {
      const s = get();
      const e = e0 === s.env ? 'model' : e0;
      if (e !== 'model' && e !== 'sheet') {
        if (s.mode === 'sketch') get().finishSketch();
        set({ command: null, measure: null, selection: [], showOriginPlanes: false });
      }
      set((st) => ({ env: e, showFlat: e === 'sheet' ? st.showFlat : false }));
    },
    showEnvironment: (env) => {
      if (get().mode === 'sketch') get().finishSketch();
      set({ command: null, selection: [], measure: null, pickingSketchPlane: false, showOriginPlanes: false, env });
    },
    startMeasure: () => {
      const s = get();
      if (s.mode === 'sketch') {
        set({ sketchTool: s.sketchTool === 'measure' ? 'select' : 'measure' });
        return;
      }
      set({ command: null, measure: { pts: [] }, selection: [], pickingSketchPlane: false, showOriginPlanes: false });
    },
    addMeasurePoint: (p, label, normal) =>
      set((s) => {
        const point = normal ? { p, label, normal } : { p, label };
        const pts = s.measure?.pts ?? [];
        return { measure: { pts: pts.length >= 2 ? [point] : [...pts, point] } };
      }),
    endMeasure: () => set({ measure: null }),
    setRender: (patch) => set((s) => ({ render: { ...s.render, ...patch } })),
    toast: (text, level = 'info') => {
      // the timer clears only its own toast, even when a newer one carries the same text
      const message = { text, level };
      set({ message });
      setTimeout(() => {
        if (get().message === message) set({ message: null });
      }, TOAST_MS);
    },
    clearMessage: () => set({ message: null }),
    requestView: (name) => set((s) => ({ viewRequest: { name, n: s.viewRequest ? s.viewRequest.n + 1 : 0 } })),
    selectFeature: (id) => set({ featureSel: id }),
    setPanel: (panel) => set({ panel }),
    showProperties: (endMeasure = false) =>
      set({ panel: 'props', command: null, ...(endMeasure ? { measure: null } : {}) }),
    setDialog: (dialog) => set({ dialog }),
    setAnalysis: (analysis) => set({ analysis }),
    setSectionOffset: (offset) => set({ sectionOffset: offset }),
    setShowFlat: (on) => set({ showFlat: on }),
    setOriginPlanes: (on) => set({ showOriginPlanes: on }),
    setNavMode: (mode) => set({ navMode: mode }),
    setRendererInfo: (info) => set({ rendererInfo: info }),
  };
}
