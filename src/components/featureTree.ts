// What the model browser and the timeline show of the feature list, and the actions they share.
import type { Feature, FeatureType } from '../model/types';
import { FEATURE_KINDS, FEATURE_LABEL, perKind } from '../model/kinds';
import type { BodyInfo } from '../kernel/bundle';
import type { StoreState } from '../model/store';

export const FEATURE_ICON: Readonly<Record<FeatureType, string>> = perKind((row) => row.icon);

export type Folder = 'sketches' | 'construction' | 'features';

export function folderOf(type: FeatureType): Folder {
  return FEATURE_KINDS[type].folder ?? 'features';
}

/** The timeline's style group of a kind. */
export function stripKind(type: FeatureType): 'sketch' | 'work' | 'other' {
  if (folderOf(type) === 'sketches') return 'sketch';
  if (type === 'workPlane') return 'work';
  return 'other';
}

type TreeState = Pick<
  StoreState,
  'features' | 'marker' | 'result' | 'command' | 'mode' | 'editSketchId' | 'featureSel'
>;

/** The store fields both views draw rows from (use with useShallow). */
export function treeFields(st: StoreState): TreeState {
  return {
    features: st.features,
    marker: st.marker,
    result: st.result,
    command: st.command,
    mode: st.mode,
    editSketchId: st.editSketchId,
    featureSel: st.featureSel,
  };
}

export interface RowState {
  rolled: boolean;
  suppressed: boolean;
  failed: boolean;
  error?: string;
  warning?: string;
  editing: boolean;
  selected: boolean;
}

/** The display state of the feature at `index`. */
export function rowState(s: TreeState, index: number): RowState {
  const f = s.features[index];
  const rolled = s.marker != null && index >= s.marker;
  const status = s.result?.features.find((st) => st.id === f.id);
  const failed = !rolled && status != null && !status.ok;
  const editing =
    (s.mode === 'sketch' && s.editSketchId === f.id) || s.command?.editId === f.id || s.command?.draft.id === f.id;
  return {
    rolled,
    suppressed: f.suppressed === true,
    failed,
    error: failed ? status?.error : undefined,
    warning: !rolled && status?.ok ? status.warning : undefined,
    editing,
    selected: s.featureSel === f.id,
  };
}

/** A command runs or a sketch is open: the marker stays where it is. */
export function isBusy(s: Pick<StoreState, 'command' | 'mode'>): boolean {
  return s.command != null || s.mode === 'sketch';
}

/** The marker position shown: the dragged gap while dragging, else the marker, else the end. */
export function shownPosition(s: Pick<StoreState, 'marker' | 'features'>, dragging: number | null): number {
  return dragging ?? s.marker ?? s.features.length;
}

/** Moves the marker to position `m` (the end when at or beyond the count); nothing while busy. */
export function setPosition(s: StoreState, m: number): void {
  if (isBusy(s)) return;
  s.setMarker(m >= s.features.length ? null : Math.max(0, m));
}

/** The gap under the pointer: the first feature button whose centre lies right of it, else the count. */
export function gapAt(x: number, centres: number[]): number {
  const i = centres.findIndex((c) => c > x);
  return i < 0 ? centres.length : i;
}

/** Where the End-of-Part row stands among a folder's rows: before the first at or beyond the marker. */
export function endOfPartIndex(rows: { index: number }[], marker: number | null): number {
  if (marker == null) return rows.length;
  const i = rows.findIndex((r) => r.index >= marker);
  return i < 0 ? rows.length : i;
}

/** The thread note of a threaded feature: "M8x1.25 · " or "M8x1.25 tapped · ". */
export function threadNote(f: Feature): string {
  const g = f as { type: string; designation?: string; tap?: { designation?: string } | null };
  if (g.type === 'thread' && g.designation) return `${g.designation} · `;
  if (g.type === 'hole' && g.tap?.designation) return `${g.tap.designation} tapped · `;
  return '';
}

export function browserRowTip(f: Feature, row: RowState): string {
  if (row.failed) return row.error ?? 'Feature failed';
  if (row.warning) return row.warning;
  return `${threadNote(f)}Click to select (Delete removes it) · double-click to edit · right-click for more`;
}

export function timelineTip(f: Feature, row: RowState): string {
  const failed = row.failed ? ` · ${row.error ?? 'failed'}` : row.warning ? ` · ${row.warning}` : '';
  return `${f.name} · ${FEATURE_LABEL[f.type]}${failed} · click to select (Delete removes it), double-click to edit`;
}

/** A body with no face: a cut that took all the material, or an intersect of bodies that do not meet. */
export function isEmptyBody(b: BodyInfo): boolean {
  return b.surface && b.area === 0;
}

export function bodyLabel(b: BodyInfo, i: number): string {
  return `Body ${i + 1}${isEmptyBody(b) ? ' (empty)' : b.surface ? ' (surface)' : ''}`;
}

export function bodyTip(b: BodyInfo): string {
  if (isEmptyBody(b)) return 'empty · the feature that made it left no material · right-click: move / hide';
  const what = b.surface ? `surface · ${(b.area / 100).toFixed(2)} cm²` : `${(b.volume / 1000).toFixed(2)} cm³`;
  return `${what} · right-click: move / hide`;
}

export function countText(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** The status bar's health text of a result's failed features. */
export function healthText(failed: number): string {
  return failed === 0 ? 'healthy' : countText(failed, 'error', 'errors');
}

/** A click toggles the browser's feature selection. */
export function toggleFeatureSel(s: StoreState, id: string): void {
  s.selectFeature(s.featureSel === id ? null : id);
}
