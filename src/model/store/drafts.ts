// The default draft of every command kind, made from the active features, the selection and the last result.
import type { Feature, FeatureType } from '../types';
import { FEATURE_KINDS, kindsWith, type CommandKind, type PickMode } from '../kinds';
import {
  last,
  oneRegionOf,
  picks,
  sketches,
  type DraftCommon,
  type DraftContext,
  type DraftFields,
} from '../draftFields';
import { newId, nextName } from './ids';

export type { DraftContext } from '../draftFields';

const SOLID_KINDS: ReadonlySet<FeatureType> = kindsWith('makesSolid');

/** Per kind: the draft's fields besides id, name and type, and the first pick mode. */
export const DRAFTS = Object.fromEntries(
  (Object.keys(FEATURE_KINDS) as FeatureType[]).flatMap((t) => {
    const draft = FEATURE_KINDS[t].draft;
    return draft ? [[t, [draft.fields, draft.pick]]] : [];
  }),
) as Record<CommandKind, [DraftFields, PickMode]>;

/** The default draft of a new command and its first pick mode (before any unit conversion). */
export function defaultDraft(kind: CommandKind, ctx: DraftContext): { draft: Feature; pick: PickMode } {
  const sk = last(sketches(ctx.features));
  const solid = last(ctx.features.filter((f) => !f.suppressed && SOLID_KINDS.has(f.type)));
  const c: DraftCommon = {
    op: ctx.bodies.length > 0 ? 'join' : 'new',
    feats: solid ? [solid.id] : [],
    sk,
    skId: sk?.id ?? '',
    edges: picks(ctx.selection, 'edge'),
    faces: picks(ctx.selection, 'face'),
    oneRegion: oneRegionOf(sk),
    solidRegions: sk ? sk.regions.flatMap((r, i) => (r.island ? [] : [i])) : [],
    solid,
    ctx,
  };
  const [fields, pick] = DRAFTS[kind];
  const draft = { id: newId(), name: nextName(ctx.features, kind), type: kind, ...fields(c) } as Feature;
  return { draft, pick };
}
