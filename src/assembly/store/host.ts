// What the assembly store lends the rest of the program: the environment's history, document share and
// commands, the kernel bridge's host, the part store's rebuild gate, and the shell state it keeps current.
import { publishView, updateEnvironment, type Environment } from '../../environments/registry';
import { useStore } from '../../model/store';
import { savedByWrite } from '../../model/store/document';
import { exportAssemblyStep, type AssemblyHost } from '../kernel/bridge';
import type { ComponentBodies } from '../kernel/request';
import { isComposing } from './compose';
import { asmTop, heldAsSaved, isAsm, toast, useAsm, writtenAssembly } from './core';
import { exitEdit } from './edit';
import { commitAsm, redoAsm, undoAsm } from './history';
import { assemblyFile, checkSources, initAssembly, loadAssembly, restoreAsm, saveAssembly, snapAsm } from './lifecycle';
import type { AsmSnapshot } from './state';
import { runningToolText, toolChanged } from './inPlace';
import { ASSEMBLY_FORMAT } from '../types/file';

/** The store's share of the assembly environment. */
export function storeParts(): Partial<Environment<'assembly'>> {
  return {
    history: {
      undo: undoAsm,
      redo: redoAsm,
      canUndo: () => isAsm() && useAsm.getState().past.length > 0,
      canRedo: () => isAsm() && useAsm.getState().future.length > 0,
    },
    document: {
      early: true,
      capture: () => snapAsm(),
      restore: (parked) => restoreAsm((parked as AsmSnapshot | null) ?? null),
      parkedSaved: (parked, at) => {
        const p = parked as AsmSnapshot | null;
        // a part's tab holds no assembly to be saved
        if (!p?.doc) return { parked: p, changed: null };
        const wrote = writtenAssembly.take(at);
        // without what the save wrote there is nothing to hold as saved: the assembly stays unsaved
        if (!wrote) return { parked: p, changed: 'assembly' };
        const changed = p.doc === wrote.value ? null : 'assembly';
        return { parked: { ...p, savedDoc: wrote.value, savedAt: at }, changed };
      },
      // a command whose preview would change the assembly is the user's to finish or cancel before a save
      inPlace: {
        held: () => toolChanged(useAsm.getState()),
        follow: (changed) => useAsm.subscribe(changed),
        settle: () => {
          const s = useAsm.getState();
          return s.tool && toolChanged(s) ? runningToolText(s.tool) : null;
        },
      },
      file: {
        format: ASSEMBLY_FORMAT,
        isOpen: isAsm,
        open: loadAssembly,
        save: saveAssembly,
        text: () => assemblyFile(),
        exportStep: () => exportAssemblyStep(assemblyHost),
      },
    },
    documentKinds: {
      assembly: { prefix: 'Assembly', start: initAssembly },
    },
    commands: { 'assembly.leaveInPlace': exitEdit },
  };
}

/** The open assembly as the kernel bridge's operations are handed it; none is open while the store holds no document. */
export const assemblyHost: AssemblyHost = {
  snapshot: () => {
    const s = useAsm.getState();
    if (!s.doc) return null;
    const bodies: Record<string, ComponentBodies[string]> = {};
    for (const [id, r] of Object.entries(s.results)) bodies[id] = r.res?.bodies ?? null;
    return { doc: s.doc, bodies, name: useStore.getState().docName };
  },
  toast,
  openInterference: () => useAsm.setState({ tool: { kind: 'interference', busy: true, hits: null } }),
  interferenceOpen: () => useAsm.getState().tool?.kind === 'interference',
  showInterference: (hits) => useAsm.setState({ tool: { kind: 'interference', busy: false, hits } }),
  closeInterference: () => {
    if (useAsm.getState().tool?.kind === 'interference') useAsm.setState({ tool: null });
  },
  select: (occs) => useAsm.setState({ sel: occs.map((id) => ({ kind: 'occ' as const, id })) }),
};

/** Appearances set on composed bodies at the top level go into the components' parts, as one step. */
export function appearancesToParts(table: Readonly<Record<string, string>>): void {
  const doc = useAsm.getState().doc;
  if (!doc) return;
  const byOcc = new Map(doc.occurrences.map((o) => [o.id, o.comp]));
  const looks = new Map<string, Record<string, string>>();
  for (const [key, look] of Object.entries(table)) {
    const at = key.indexOf('/');
    if (at < 0) continue;
    const comp = byOcc.get(key.slice(0, at));
    if (!comp) continue;
    const part = looks.get(comp) ?? {};
    part[key.slice(at + 1)] = look;
    looks.set(comp, part);
  }
  let changed = false;
  const components = doc.components.map((c) => {
    const add = looks.get(c.id);
    if (!add) return c;
    const appearances = { ...(c.part.appearances ?? {}), ...add };
    if (JSON.stringify(appearances) === JSON.stringify(c.part.appearances ?? {})) return c;
    changed = true;
    return { ...c, part: { ...c.part, appearances } };
  });
  if (changed) commitAsm({ ...doc, components });
}

/** Wires the store into the program; returns the undoing function. */
export function installAssemblyStore(): () => void {
  // the part's rebuilds wait while the assembly's top level is open; its state change below looks again
  const offGate = publishView('rebuildGate', asmTop);
  const sync = () => {
    const s = useAsm.getState();
    const occ = s.editing ? s.doc?.occurrences.find((o) => o.id === s.editing) : undefined;
    const comp = occ ? s.doc?.components.find((c) => c.id === occ.comp) : undefined;
    updateEnvironment('assembly', {
      state: { top: s.doc !== null && s.editing === null, inPlace: s.editing !== null, name: comp?.name },
    });
  };
  const offAsm = useAsm.subscribe((s, prev) => {
    if ((s.doc === null) !== (prev.doc === null) || s.editing !== prev.editing) {
      sync();
    }
  });
  const offPart = useStore.subscribe((s, prev) => {
    if (s.appearances !== prev.appearances && !isComposing() && asmTop()) appearancesToParts(s.appearances);
    // a save (or an open) of the document holds the assembly as it is
    if (savedByWrite(s, prev)) heldAsSaved();
  });
  // a part file saved by another window or program is noticed when this window gets the focus back
  const onFocus = () => {
    if (isAsm()) void checkSources();
  };
  globalThis.addEventListener?.('focus', onFocus);
  sync();
  return () => {
    globalThis.removeEventListener?.('focus', onFocus);
    offAsm();
    offPart();
    offGate();
  };
}
