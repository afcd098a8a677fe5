// The rebuild loop: watches the part store, keeps one rebuild in flight and writes the results back.
import { rebuild } from './rebuild';
import { HOST_LINK_EVENT, listen, type HostLink } from './api';
import { meshesVersion } from './doc';
import { SerialLanes } from './queue';
import { migrateLooks } from './looks';
import type { BodyInfo, FeatureStatus, RebuildResult } from './bundle';
import type { Feature, SketchFeature } from '../model/types';
import {
  useStore,
  baseFeatures,
  draftKey,
  effectiveFeatures,
  followModel,
  followPicks,
  PICK_ON_BASE,
  type StoreState,
} from '../model/store';
import { liveView, useEnvironments } from '../environments/registry';
import { errorText } from '../lib/errors';

declare module '../environments/registry' {
  interface LiveViews {
    /** While it holds, no rebuild starts and results that arrive are dropped (an assembly at its top level). */
    rebuildGate: () => boolean;
  }
}

const gate = (): boolean => liveView('rebuildGate')?.() ?? false;

/** The rebuild's identity: what the core sees, less display flags and the editable sketches. */
export function rebuildKey(features: Feature[]): string {
  return JSON.stringify(
    features.map((f) => {
      const { hidden: _hidden, ...rest } = f as Feature & { hidden?: boolean };
      if (rest.type === 'sketch') {
        const { sketch: _sketch, ...noSketch } = rest as SketchFeature;
        return noSketch;
      }
      return rest;
    }),
  );
}

/** A rebuild's identity in the store: the document it is made for, what the core sees of it, and the meshes it reads with it. */
const keyOf = (s: Pick<StoreState, 'docSerial'>, features: Feature[]): string =>
  `${s.docSerial}:${rebuildKey(features)}\n${meshesVersion(features)}`;

/** What the store looked like when a rebuild was asked for. */
interface Context {
  features: Feature[];
  key: string;
  /** The document the rebuild is made for (`docSerial`). */
  doc: number;
  preview: boolean;
  draftId: string | null;
  draftKey: string | null;
  whole: boolean;
}

function contextOf(s: StoreState, features: Feature[], key: string): Context {
  const draftOn = s.command != null && features.some((f) => f.id === s.command!.draft.id);
  return {
    features,
    key,
    doc: s.docSerial,
    preview: s.command != null,
    draftId: draftOn ? s.command!.draft.id : null,
    draftKey: s.command ? draftKey(s.command.draft) : null,
    whole: s.command == null && s.marker == null,
  };
}

/** Hidden bodies follow their keys across a rebuild; a hidden body that vanished stays parked until it returns. */
function reindexHidden(hidden: number[], before: BodyInfo[], after: BodyInfo[], parked: Set<string>): number[] | null {
  if (![...before, ...after].every((b) => b.key)) return null;
  const keys = new Set(parked);
  for (const i of hidden) if (before[i]) keys.add(before[i].key);
  if (!keys.size) return null;
  const next: number[] = [];
  after.forEach((b, i) => {
    if (keys.has(b.key)) next.push(i);
  });
  parked.clear();
  const present = new Set(after.map((b) => b.key));
  for (const k of keys) if (!present.has(k)) parked.add(k);
  return next;
}

/** Face-attached sketches whose face moved take the new origin and attach point. */
function followFaces(features: Feature[], statuses: FeatureStatus[]): Feature[] | null {
  const moved = new Map(statuses.filter((s) => s.planeOrigin && s.attachPoint).map((s) => [s.id, s]));
  if (!moved.size) return null;
  let changed = false;
  const next = features.map((f) => {
    const s = moved.get(f.id);
    if (!s || f.type !== 'sketch' || !f.attach) return f;
    const same = (a: number[], b: number[]) => a.every((v, i) => v === b[i]);
    if (same(f.plane.origin, s.planeOrigin!) && same(f.attach.point, s.attachPoint!)) return f;
    changed = true;
    return { ...f, plane: { ...f.plane, origin: s.planeOrigin! }, attach: { ...f.attach, point: s.attachPoint! } };
  });
  return changed ? next : null;
}

/**
 * The toast of the first failed feature. A draft's own failure is the command dialog's business while
 * the command runs; once it was confirmed before its rebuild came back, it is a feature of the part.
 */
function firstFailure(result: RebuildResult, ctx: Context, s: StoreState): string | null {
  const failed = result.features.find((st) => !st.ok);
  if (!failed) return null;
  if (failed.id === ctx.draftId) {
    const kept = s.features.find((f) => f.id === failed.id);
    const confirmed = s.command?.draft.id !== failed.id && kept != null && draftKey(kept) === ctx.draftKey;
    if (!confirmed) return null;
  }
  const name = ctx.features.find((f) => f.id === failed.id)?.name ?? 'Feature';
  return `${name}: ${failed.error ?? ''}`;
}

/**
 * The toast of the first warning that the shown result did not carry yet, so a warning is told once when
 * it appears, not again with every rebuild that keeps it.
 */
export function firstNewWarning(
  result: RebuildResult,
  before: RebuildResult | null,
  features: { id: string; name: string }[],
): string | null {
  const fresh = result.features.find(
    (st) => st.ok && st.warning && !before?.features.some((b) => b.id === st.id && b.warning === st.warning),
  );
  if (!fresh) return null;
  const name = features.find((f) => f.id === fresh.id)?.name ?? 'Feature';
  return `${name}: ${fresh.warning}`;
}

/**
 * Called with the features about to be stored when the only change to them is what the kernel resolved the
 * picks to: the answer just applied is already the answer for them, so they need no rebuild of their own.
 */
type Adopt = (features: Feature[]) => void;

/**
 * Stores the names and places the picks of a shown result resolved to (after its command was confirmed as
 * it was previewed); true when something was stored.
 */
function storeResolvedPicks(adopt: Adopt): boolean {
  const s = useStore.getState();
  const features = s.result ? followPicks(s.features, s.result.features) : null;
  if (!features) return false;
  adopt(features);
  s.applyFollowed({ features }, false);
  return true;
}

/** What the loop itself showed, so it clears only its own messages and never tells a failure twice unasked. */
interface Told {
  /** The last failure message the loop showed (a feature's failure or a kernel error). */
  failure: StoreState['message'];
  /** The last result the loop put into the store, and the document it was for. */
  applied: RebuildResult | null;
  doc: number | null;
  /** The last kernel error the loop told, and the features it came for. */
  kernelError: { features: readonly Feature[]; text: string } | null;
}

/** Shows a failure message of the loop's own. */
function tellFailure(told: Told, text: string): void {
  useStore.getState().toast(text, 'error');
  told.failure = useStore.getState().message;
}

/** Whether two results fail first at the same feature with the same text. */
function sameFirstFailure(a: RebuildResult, b: RebuildResult | null): boolean {
  const fa = a.features.find((st) => !st.ok);
  const fb = b?.features.find((st) => !st.ok);
  return fa != null && fb != null && fa.id === fb.id && fa.error === fb.error;
}

/** Shows a result; only the newest one writes followed geometry back, older ones would be redone at once. */
function applyResult(
  result: RebuildResult,
  ctx: Context,
  parked: Set<string>,
  newest: boolean,
  adopt: Adopt,
  told: Told,
): void {
  const s = useStore.getState();
  const shown = s.result;
  // a result the loop did not show itself, or showed for the document before one came in (even the same
  // document put back, its result with it), came with a document brought back from its tab: its failure was
  // told when it came, and telling it again would cover whatever the user is being told now
  const broughtBack = shown !== told.applied || ctx.doc !== told.doc;
  const before = s.result?.bodies ?? [];
  s.setResult(result, ctx.preview, ctx.draftKey);
  told.applied = useStore.getState().result;
  told.kernelError = null;
  told.doc = ctx.doc;
  const patch: Partial<StoreState> = {};
  const hidden = reindexHidden(s.hiddenBodies, before, result.bodies, parked);
  if (hidden && JSON.stringify(hidden) !== JSON.stringify(s.hiddenBodies)) patch.hiddenBodies = hidden;
  if (ctx.whole) {
    const looks = migrateLooks(s.appearances, result.bodies);
    if (looks) patch.appearances = looks;
  }
  let features = newest ? (followFaces(s.features, result.features) ?? s.features) : s.features;
  if (newest && !s.command && s.mode !== 'sketch' && result.features.some((st) => st.refs)) {
    features = followModel(features, result.features) ?? features;
  }
  const moved = features !== s.features;
  const edited = moved || Object.keys(patch).length > 0;
  // a running command's draft stands in the rebuilt list where the stored feature it edits does not
  const resolved = newest ? followPicks(features, result.features, s.command?.draft.id) : null;
  if (resolved) {
    // sketches and work features that moved change what the kernel sees: those are rebuilt again
    if (!moved) adopt(resolved);
    features = resolved;
  }
  if (features !== s.features) patch.features = features;
  if (Object.keys(patch).length) s.applyFollowed(patch, edited);
  const failure = firstFailure(result, ctx, useStore.getState());
  const warning = ctx.preview ? null : firstNewWarning(result, shown, ctx.features);
  if (failure) {
    if (!(broughtBack && sameFirstFailure(result, shown))) tellFailure(told, failure);
  } else if (warning) useStore.getState().toast(warning, 'info');
  else if (!result.features.some((st) => !st.ok)) {
    // only the loop's own failure is taken back: any other message (a file that did not open) keeps its time
    const m = useStore.getState().message;
    if (m && m === told.failure) useStore.getState().clearMessage();
  }
}

/** The name of the error of a call that found no host (the api's `HostStopped`). */
const HOST_STOPPED = 'HostStopped';

/** Starts the loop; returns its stop function. */
export function startRebuilder(): () => void {
  let stopped = false;
  let mainKey: string | null = null;
  // most store changes (hover, selection, view) leave these alone: no key to compute then
  let seen: unknown[] = [];
  let shownKey: string | null = null;
  let baseKey: string | null = null;
  const parked = new Set<string>();
  const told: Told = { failure: null, applied: null, doc: null, kernelError: null };
  const lanes = new SerialLanes<'main' | 'base'>(['main', 'base'], (idle) => {
    if (!stopped) useStore.getState().setRebuilding(!idle);
  });

  // the effective list with these features stored is the one just shown: its key is the shown one
  const adopt: Adopt = (features) => {
    const s = useStore.getState();
    const key = keyOf(s, effectiveFeatures({ ...s, features }));
    mainKey = key;
    shownKey = key;
  };

  const runMain = (ctx: Context) => async () => {
    try {
      const result = await rebuild(ctx.features);
      if (stopped) return;
      if (gate()) {
        mainKey = null;
        seen = [];
        return;
      }
      // another document came in meanwhile: the answer is not its answer, and it has its own rebuild
      if (useStore.getState().docSerial !== ctx.doc) return;
      shownKey = ctx.key;
      applyResult(result, ctx, parked, ctx.key === mainKey, adopt, told);
    } catch (e) {
      if (stopped) return;
      if (gate()) {
        mainKey = null;
        seen = [];
        return;
      }
      if (useStore.getState().docSerial !== ctx.doc) return;
      // a page without its host says so once, in its banner, not as a fault of each part shown meanwhile;
      // the part is rebuilt when a host answers again
      if (e instanceof Error && e.name === HOST_STOPPED) {
        mainKey = null;
        return;
      }
      const text = `Kernel error: ${errorText(e)}`;
      // the same features refused the same way again (the document put back from its tab, as when a file that
      // did not open takes its tab away) were told when they first failed: telling it again would cover
      // whatever the user is being told now
      const features = useStore.getState().features;
      if (told.kernelError?.features !== features || told.kernelError.text !== text) tellFailure(told, text);
      told.kernelError = { features, text };
    }
  };

  const runBase = (features: Feature[], key: string) => async () => {
    try {
      const result = await rebuild(features);
      if (stopped || gate()) return;
      const s = useStore.getState();
      // the command may have ended or moved on to another base while this ran
      if (!s.command || !PICK_ON_BASE.has(s.command.kind) || baseKey !== key) return;
      s.setBaseMeshes(result.meshes);
    } catch {
      // picking falls back to the shown meshes; the main rebuild reports kernel errors
    }
  };

  const check = (s: StoreState) => {
    if (stopped || gate()) return;
    const inputs = [s.docSerial, s.features, s.command, s.marker, s.previewing, s.baseMeshes, liveView('meshes')];
    if (inputs.every((v, i) => v === seen[i])) return;
    seen = inputs;
    const effective = effectiveFeatures(s);
    const key = keyOf(s, effective);
    if (key !== mainKey) {
      mainKey = key;
      lanes.put('main', runMain(contextOf(s, effective, key)));
    } else if (!s.command && s.previewing && shownKey === key) {
      // a confirmed draft is what the preview showed: the shown result is now the part itself, and its
      // picks take what they resolved to in it
      s.acceptPreview();
      if (storeResolvedPicks(adopt)) return;
    }
    if (s.command && PICK_ON_BASE.has(s.command.kind)) {
      const base = baseFeatures(s);
      const bk = keyOf(s, base);
      if (bk !== baseKey) {
        baseKey = bk;
        // the part on screen is often exactly the part before the command: pick on it at once
        if (shownKey === bk) {
          lanes.drop('base');
          s.setBaseMeshes(s.meshes);
        } else lanes.put('base', runBase(base, bk));
      }
    } else {
      baseKey = null;
      lanes.drop('base');
      if (s.baseMeshes !== null) s.setBaseMeshes(null);
    }
  };

  // A document put back or opened arrives in several writes (the part store, then its meshes, drawings …): the
  // loop looks once the writes of the moment are done, so the document's first rebuild already reads it whole.
  // A gate published, taken back or opened with its environment's state, or new meshes, are looked at likewise.
  let looking = false;
  const look = () => {
    if (looking) return;
    looking = true;
    queueMicrotask(() => {
      looking = false;
      check(useStore.getState());
    });
  };
  const unsubscribe = useStore.subscribe(look);
  const unwatch = useEnvironments.subscribe(look);
  const unlisten = listen<HostLink>(HOST_LINK_EVENT, (now) => {
    if (now !== 'up' || mainKey !== null) return;
    seen = [];
    look();
  });
  check(useStore.getState());
  return () => {
    stopped = true;
    unlisten();
    unwatch();
    unsubscribe();
  };
}
