// What the viewport hands the scene from the part store, as plain functions: the sketches shown and how,
// the highlighted faces and edges, and whether a press ended as a click.
import type { BodyMesh } from '../../kernel/meshBlob';
import type { Command, DocState } from '../../model/store/state';
import type { Feature, PathRef, PlaneDef, SketchFeature, SubRef } from '../../model/types';
import { nearestEdge, nearestFace } from './refs';
import type { SketchEntry } from '../sketches';
import type { HighlightItem } from '../Scene';
import type { Hit } from '../geom/pickRules';
import { planeOfHit } from './picks';
import { BACKGROUNDS, customBackground } from '../../model/store/view';

const field = <T>(f: Feature, key: string): T | undefined => (f as unknown as Record<string, T | undefined>)[key];

/** The sketches a feature builds on: its own sketch, its path's sketch and its loft sections' sketches. */
function sketchesUsedBy(f: Feature): string[] {
  const out: string[] = [];
  if (f.type !== 'sketch') {
    const sk = field<string>(f, 'sketch');
    if (sk) out.push(sk);
  }
  const path = field<PathRef>(f, 'path');
  if (path?.sketch) out.push(path.sketch);
  if (f.type === 'loft') for (const s of f.sections) out.push(s.sketch);
  return out;
}

/**
 * The sketches shown in the view: not suppressed, and either not used by a later feature or, when the
 * user set the hidden flag either way, as that flag says.
 */
export function visibleSketches(features: readonly Feature[]): SketchFeature[] {
  const used = new Set<string>();
  const shown: SketchFeature[] = [];
  for (let i = features.length - 1; i >= 0; i--) {
    const f = features[i];
    if (f.type === 'sketch' && !f.suppressed && (f.hidden == null ? !used.has(f.id) : !f.hidden)) shown.push(f);
    for (const id of sketchesUsedBy(f)) used.add(id);
  }
  return shown.reverse();
}

type SketchState = Pick<DocState, 'env' | 'mode' | 'editSketchId' | 'selection'> & {
  command: Command | null;
  /** The features above the end-of-part marker. */
  features: readonly Feature[];
};

const PICK_CURVE_MODES = new Set(['region', 'axis', 'path', 'curves']);

/** Every sketch the scene draws, with its picked regions and curves and what may be picked on it. */
export function sketchEntries(s: SketchState): SketchEntry[] {
  if (s.env === 'render') return [];
  const open = s.mode === 'sketch' ? s.editSketchId : null;
  const c = s.command;
  const d = c?.draft;
  let list: SketchFeature[];
  if (d && (d.type === 'hole' || d.type === 'patternSketch')) {
    list = s.features.filter((f): f is SketchFeature => f.type === 'sketch' && f.id === d.sketch);
  } else if (c && PICK_CURVE_MODES.has(c.pick)) {
    list = s.features.filter(
      (f): f is SketchFeature => f.type === 'sketch' && !f.suppressed && (f.regions.length > 0 || f.geom.length > 0),
    );
  } else {
    list = visibleSketches(s.features);
  }
  const showRegions = c ? c.pick === 'region' : s.mode === 'model';
  return list
    .filter((f) => f.id !== open)
    .map((f) => {
      const entry: SketchEntry = { f, showRegions, selRegions: selectedRegions(f.id, c, s.selection) };
      const pick = d ? curvePick(f.id, c!) : undefined;
      if (pick) entry.curvePick = pick;
      const curves = d ? selectedCurves(f.id, d) : [];
      if (curves.length) entry.selCurves = curves;
      if (c?.pick === 'region') entry.picking = true;
      return entry;
    });
}

function selectedRegions(id: string, c: Command | null, selection: DocState['selection']): number[] {
  if (!c)
    return selection.filter((x) => x.kind === 'region' && x.sketch === id && x.index != null).map((x) => x.index!);
  const d = c.draft;
  if (d.type === 'loft') return d.sections.filter((x) => x.sketch === id).map((x) => x.region);
  const regions = field<number[]>(d, 'regions');
  return regions && field<string>(d, 'sketch') === id ? [...regions] : [];
}

function curvePick(id: string, c: Command): 'lines' | 'curves' | undefined {
  const d = c.draft;
  const mine = field<string>(d, 'sketch') === id;
  if ((c.pick === 'axis' || (c.pick === 'region' && 'axis' in d)) && mine) return 'lines';
  if (c.pick === 'path' || c.pick === 'curves') return 'curves';
  if ((d.type === 'workPlane' && c.pick === 'plane') || (d.type === 'workAxis' && c.pick === 'axisRef')) return 'lines';
  return undefined;
}

function selectedCurves(id: string, d: Feature): string[] {
  const out: string[] = [];
  const path = field<PathRef>(d, 'path');
  if (path?.sketch === id) out.push(...path.geom);
  const mine = field<string>(d, 'sketch') === id;
  const axis = field<string>(d, 'axis');
  if (mine && typeof axis === 'string' && axis) out.push(axis);
  const path2 = field<PathRef>(d, 'path2');
  if (path2?.sketch === id) out.push(...path2.geom);
  if (mine && field<boolean>(d, 'surface')) out.push(...(field<string[]>(d, 'curves') ?? []));
  return out;
}

const EDGE_LISTS: Partial<Record<Feature['type'], 'edges'>> = { fillet: 'edges', chamfer: 'edges' };
const FACE_LISTS = new Set<Feature['type']>(['shell', 'draft', 'thicken', 'deleteFace']);

/**
 * The highlighted faces and edges: the selected ones, then the running draft's references found again on
 * the pick bodies by their stored points (a reference that finds nothing is left out).
 */
export function highlights(
  selection: DocState['selection'],
  draft: Feature | null | undefined,
  bodies: readonly BodyMesh[],
): HighlightItem[] {
  const out: HighlightItem[] = [];
  for (const s of selection) {
    if ((s.kind === 'face' || s.kind === 'edge') && s.body != null && s.index != null) {
      out.push({ kind: s.kind, body: s.body, index: s.index });
    }
  }
  if (!draft) return out;
  const found = (kind: 'face' | 'edge', ref: SubRef) => {
    const index = kind === 'edge' ? nearestEdge(bodies, ref) : nearestFace(bodies, ref);
    if (index >= 0) out.push({ kind, body: ref.body, index });
  };
  if (EDGE_LISTS[draft.type]) for (const r of field<SubRef[]>(draft, 'edges') ?? []) found('edge', r);
  if (draft.type === 'smFlange' && draft.edge) found('edge', draft.edge);
  if (FACE_LISTS.has(draft.type)) for (const r of field<SubRef[]>(draft, 'faces') ?? []) found('face', r);
  return out;
}

/** How a press is read: its button, the keys held and the modes around it. */
export interface PressInfo {
  button: number;
  alt: boolean;
  navMode: boolean;
  /** The sketch editor's tool while a sketch is open. */
  sketchTool?: string | null;
}

/**
 * How far the pointer may travel between press and release for a click: 5 px for other buttons, Alt or a
 * navigation mode; in a sketch 5 px for the select and stretch tools, else 16 px; otherwise 40 px (a plain
 * left press never navigates, so hand jitter must not lose the click).
 */
export function clickTolerance(p: PressInfo): number {
  if (p.button !== 0 || p.alt || p.navMode) return 5;
  if (p.sketchTool != null) return p.sketchTool === 'select' || p.sketchTool === 'stretch' ? 5 : 16;
  return 40;
}

/** Whether a press released by the same button within the tolerance is a click. */
export function isClick(p: PressInfo, released: number, dx: number, dy: number): boolean {
  return released === p.button && Math.hypot(dx, dy) < clickTolerance(p);
}

/** The marking menu's place: at the click, kept inside the view. */
export function menuPlace(x: number, y: number, width: number, height: number): { x: number; y: number } {
  const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(Math.max(lo, hi), v));
  return { x: clamp(x, 290, width - 290), y: clamp(y, 110, height - 340) };
}

/** The scene's light flag and the page's background: the chosen background's, else the interface theme's. */
export function sceneBackground(
  s: Pick<DocState, 'view' | 'options'>,
  themeLight: boolean,
): { light: boolean; css: string | null } {
  const id = s.view.background ?? 'theme';
  if (id === 'custom') {
    const custom = customBackground(s.options.colors);
    if (custom) return custom;
  }
  const row = BACKGROUNDS.find((b) => b[0] === id);
  if (row && row[2]) return { light: row[3], css: row[2] };
  return { light: themeLight, css: null };
}

/** The plane the preview grid shows: the hovered plane or planar face while a new sketch's plane is chosen. */
export function previewGridPlane(s: Pick<DocState, 'pickingSketchPlane' | 'mode'>, hit: Hit | null): PlaneDef | null {
  if (!s.pickingSketchPlane || s.mode === 'sketch' || !hit) return null;
  return planeOfHit(hit)?.plane ?? null;
}

/** What the view's pointer shows. */
export interface CursorState {
  sketch: boolean;
  /** A value arrow or gizmo handle is under the pointer. */
  handle: boolean;
  /** Something pickable is under the pointer. */
  hovered: boolean;
  navMode: DocState['navMode'];
}

const NAV_CURSOR = { orbit: 'grab', pan: 'move', zoom: 'zoom-in' } as const;

/**
 * The cursor over the view: a crosshair in a sketch, grab over a handle, a pointer over something pickable,
 * the navigation mode's own cursor, else the default.
 */
export function canvasCursor(c: CursorState): string {
  if (c.sketch) return 'crosshair';
  if (c.handle) return 'grab';
  if (c.hovered) return 'pointer';
  return c.navMode ? NAV_CURSOR[c.navMode] : '';
}
