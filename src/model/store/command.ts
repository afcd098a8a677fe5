// The part store's command actions: starting, editing, confirming and cancelling a feature command.
import type { Feature } from '../types';
import { kindsWith } from '../kinds';
import { unitDraft } from '../units';
import { defaultDraft } from './drafts';
import { activeFeatures, draftKey, insertAt, missingPick, PICK_OF } from './features';
import { relink } from './follow';
import * as history from '../history';
import { partHistory, PAST_LIMIT, SHOWS_ORIGIN_PLANES, SKETCH_PAST_LIMIT } from './document';
import type { CommandActions, CommandKind, DocState, GetState, PickMode, SetState } from './state';

/** Kinds that can start on an empty part. */
const NO_BODY_NEEDED = kindsWith('emptyPart');

/** Kinds that build on a sketch. */
const SKETCH_NEEDED = kindsWith('needsSketch');

export function commandActions(set: SetState, get: GetState): CommandActions {
  const leaveSketch = () => {
    if (get().mode === 'sketch') get().finishSketch();
  };

  /** Finishes an open sketch and checks what the kind needs; the change that starts the command, or null. */
  const prepare = (kind: CommandKind): Partial<DocState> | null => {
    leaveSketch();
    const s = get();
    if (!NO_BODY_NEEDED.has(kind) && !(s.result && s.result.bodies.length > 0)) {
      s.toast('Create a solid body first', 'error');
      return null;
    }
    const features = activeFeatures(s);
    if (SKETCH_NEEDED.has(kind) && !features.some((f) => f.type === 'sketch')) {
      s.toast('Create a sketch first', 'error');
      return null;
    }
    const made = defaultDraft(kind, {
      features,
      selection: s.selection,
      bodies: s.result?.bodies ?? [],
      sheet: s.sheet,
    });
    const draft = unitDraft(made.draft, s.units);
    return {
      command: { kind, draft, pick: made.pick, start: draft },
      selection: [],
      pickingSketchPlane: false,
      measure: null,
      showOriginPlanes: SHOWS_ORIGIN_PLANES.has(kind),
    };
  };

  return {
    startCommand: (kind) => {
      const patch = prepare(kind);
      if (patch) set(patch);
    },

    startSurface: (kind) => {
      const patch = prepare(kind);
      if (!patch?.command) return;
      const c = patch.command;
      const extra: Record<string, unknown> = { surface: true, operation: 'new' };
      if (kind !== 'loft') extra.curves = [];
      const draft = { ...c.draft, ...extra } as Feature;
      // one change: the loop must not preview the solid draft on the way to the surface one
      set({ ...patch, command: { ...c, draft, start: draft, pick: kind === 'loft' ? c.pick : 'curves' } });
    },

    editFeature: (id) => {
      const f = get().features.find((x) => x.id === id);
      if (!f || f.type === 'import') return;
      if (f.type === 'sketch') {
        get().editSketch(id);
        return;
      }
      leaveSketch();
      if (f.type === 'derive' || f.type === 'meshSolid') return;
      // a form feature is edited in the form environment: the callers hand it over (see components/commands)
      if (f.type === 'form') return;
      const surface = (f as { surface?: boolean }).surface;
      const pick: PickMode =
        f.type === 'workPlane' && f.method === '3points'
          ? 'point3d'
          : f.type === 'sketch3d'
            ? 'edit3d'
            : surface && (f.type === 'extrude' || f.type === 'revolve' || f.type === 'sweep')
              ? 'curves'
              : (PICK_OF[f.type] ?? 'none');
      set({
        command: { kind: f.type, draft: structuredClone(f), editId: id, pick, start: f },
        selection: [],
        measure: null,
        showOriginPlanes: SHOWS_ORIGIN_PLANES.has(f.type),
      });
    },

    updateDraft: (patch, record = true) => {
      const c = get().command;
      if (!c) return;
      const draft = { ...c.draft, ...patch } as Feature;
      if (c.draft.type === 'sketch3d' && record) {
        const h = history.record({ past: c.past ?? [], future: c.future ?? [] }, c.draft, SKETCH_PAST_LIMIT);
        set({ command: { ...c, draft, past: h.past, future: h.future } });
      } else {
        set({ command: { ...c, draft } });
      }
    },

    setPick: (mode) => {
      const c = get().command;
      if (c) set({ command: { ...c, pick: mode } });
    },

    setCommandSel: (sel) => {
      const c = get().command;
      if (c) set({ command: { ...c, sel } });
    },

    setCommandStart: (start) => {
      const c = get().command;
      if (c) set({ command: { ...c, start } });
    },

    presetDraft: (patch) => {
      const c = get().command;
      if (!c) return;
      const draft = { ...c.draft, ...patch } as Feature;
      set({ command: { ...c, draft, start: draft } });
    },

    okCommand: () => {
      const s = get();
      const c = s.command;
      if (!c) return;
      const missing = missingPick(c.draft);
      if (missing) {
        s.toast(missing, 'error');
        return;
      }
      // A result built from an older draft says nothing about this one: judge only a result of this draft.
      if (s.result && s.resultDraft === draftKey(c.draft)) {
        const status = s.result.features.find((st) => st.id === c.draft.id);
        if (status && !status.ok) {
          s.toast(status.error || 'Feature failed', 'error');
          return;
        }
      }
      if (c.draft.type === 'sketch3d' && c.pick === 'point3d' && c.draft.points.length >= 2) {
        set({ command: { ...c, pick: 'edit3d', sel: undefined } });
        return;
      }
      const list =
        c.editId != null
          ? s.features.map((f) => (f.id === c.editId ? c.draft : f))
          : insertAt(s.features, c.draft, s.marker);
      set({
        features: relink(list),
        ...history.record(partHistory(s), s.features, PAST_LIMIT),
        dirty: true,
        command: null,
        selection: [],
        showOriginPlanes: false,
        marker: c.editId == null && s.marker != null ? s.marker + 1 : s.marker,
      });
    },

    cancelCommand: () => {
      const picking = get().pickingSketchPlane;
      set({
        command: null,
        selection: [],
        showOriginPlanes: false,
        pickingSketchPlane: false,
        ...(picking ? { message: null } : {}),
      });
    },
  };
}
