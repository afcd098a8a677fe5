// Keeps the shell's ribbon in step with the assembly: the Assemble tab's buttons depend on the assembly store,
// which the shell does not read, so a change that alters them renews the environment's state.
import { environment, updateEnvironment } from '../../environments/registry';
import { useAsm } from '../store';
import type { AsmState } from '../store/state';

/** Everything the tab's buttons read, as one text: a drag that only moves parts changes none of it. */
export function tabKey(s: Pick<AsmState, 'doc' | 'sel' | 'tool' | 'outdated'>): string {
  const d = s.doc;
  return JSON.stringify([
    d?.occurrences.map((o) => [o.id, !!o.grounded, !!o.hidden]),
    d?.joints.map((j) => [j.id, j.type, !!j.suppressed]),
    s.sel,
    s.tool ? [s.tool.kind, s.tool.kind === 'joint' && s.tool.asBuilt] : null,
    s.outdated,
  ]);
}

export function installAsmUi(): () => void {
  let key = tabKey(useAsm.getState());
  const off = useAsm.subscribe((s) => {
    const next = tabKey(s);
    if (next === key) return;
    key = next;
    const state = environment('assembly')?.state;
    if (state) updateEnvironment('assembly', { state: { ...state } });
  });
  return off;
}
