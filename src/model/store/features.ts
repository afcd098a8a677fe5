// The feature lists the kernel sees: active features above the marker, and the running command's draft.
import type { Feature, FeatureType } from '../types';
import { kindsWith, perKind } from '../kinds';
import type { CommandKind, DocState, PickMode } from './state';

/** The features above the marker: all of them when the marker is at the end of the part. */
export function activeFeatures(s: Pick<DocState, 'features' | 'marker'>): Feature[] {
  return s.marker == null ? s.features : s.features.slice(0, s.marker);
}

/** Appends at the end when the marker is at the end of the part, else inserts at the marker. */
export function insertAt(features: Feature[], feature: Feature, marker: number | null): Feature[] {
  if (marker == null) return [...features, feature];
  return [...features.slice(0, marker), feature, ...features.slice(marker)];
}

/** The first pick mode when an existing feature is edited. */
export const PICK_OF: Partial<Record<FeatureType, PickMode>> = perKind((row) => row.editPick);

/** Commands whose picks land on the part as it was before the command: they get a base rebuild. */
export const PICK_ON_BASE = kindsWith('pickOnBase') as ReadonlySet<CommandKind>;

const PROFILE_KINDS = kindsWith('needsProfile');

/** The input a draft still misses, or null. The kernel reads no regions as all of them, so none must not pass. */
export function missingPick(draft: Feature): string | null {
  const d = draft as Feature & { surface?: boolean; regions?: number[]; sketch?: unknown };
  if (PROFILE_KINDS.has(draft.type) && !d.surface && !(d.regions ?? []).length) return 'Click a profile first';
  if ((draft.type === 'extrude' || draft.type === 'revolve' || draft.type === 'sweep') && d.surface) {
    return d.sketch ? null : 'Click the sketch curves to use';
  }
  if (draft.type === 'patch' && !draft.regions.length) return 'Click the closed profile(s) to fill';
  if (draft.type === 'stitch' && draft.bodies.length < 2) return 'Click at least two surface bodies';
  if (draft.type === 'sketch3d' && draft.points.length < 2) return 'Add at least two points';
  // a thread without its cylinder would be confirmed as a thread on nothing
  if (draft.type === 'thread' && !(draft.radius > 0)) return 'Pick a cylindrical face (shaft or hole)';
  return null;
}

/** The features the draft is previewed on: before the edited feature, else the active ones. */
export function baseFeatures(s: Pick<DocState, 'features' | 'marker' | 'command'>): Feature[] {
  const editId = s.command?.editId;
  if (editId != null) {
    const at = s.features.findIndex((f) => f.id === editId);
    if (at >= 0) return s.features.slice(0, at);
  }
  return activeFeatures(s);
}

/** What the kernel should rebuild now: the base features and the draft once nothing is missing. */
export function effectiveFeatures(s: Pick<DocState, 'features' | 'marker' | 'command'>): Feature[] {
  const base = baseFeatures(s);
  const draft = s.command?.draft;
  return draft && missingPick(draft) == null ? [...base, draft] : base;
}

/** Identity of a draft, to tell whether a result was built from it. */
export function draftKey(draft: Feature): string {
  return JSON.stringify(draft);
}
