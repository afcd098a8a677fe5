// After every change: solve the joints, start the component rebuilds, compose and redraw. Component
// rebuilds run one at a time; a result is written only while its assembly and its component still exist.
import type { RebuildResult } from '../../kernel/bundle';
import { rebuild } from '../../kernel/rebuild';
import type { Feature } from '../../model/types';
import { drawOverlay } from '../hooks';
import { resnap } from '../snap';
import type { AsmComponent, AsmDoc, Joint, JointOrigin } from '../types/records';
import { compose } from './compose';
import { generation, lastSolved, setLastSolved, setWorking, takeLock, toast, useAsm, working } from './core';
import { fromBefore, solveAssembly } from './solving';
import type { JointTool } from './state';
import { errorText } from '../../lib/errors';

/** The joint command's draft once it is placed (it is then solved with the assembly). */
export function placedDraft(tool: unknown): JointTool | null {
  const t = tool as JointTool | null;
  if (!t || t.kind !== 'joint') return null;
  return t.step >= (t.asBuilt ? 3 : 2) ? t : null;
}

/** Solves the open assembly (with the placed draft and the locked joint) and writes the solution back. */
export function solveNow(): void {
  const s = useAsm.getState();
  if (!s.doc) return;
  const tool = placedDraft(s.tool);
  const start = tool ? fromBefore(s.doc, tool.before) : s.doc;
  const solved = solveAssembly(start, tool?.draft ?? null, takeLock(), lastSolved());
  setLastSolved(solved.values);
  const patch: Partial<typeof s> = { doc: solved.doc, status: solved.status };
  if (tool && solved.draft) patch.tool = { ...tool, draft: solved.draft };
  useAsm.setState(patch);
}

/** Solve, start the rebuilds, compose and redraw: called after every change. */
export function refresh(): void {
  if (!useAsm.getState().doc) return;
  solveNow();
  void ensureResults();
  compose();
  drawOverlay();
}

/** The feature list a component is built from: its part cut at its End-of-Part marker. */
export function cutFeatures(c: Pick<AsmComponent, 'part'>): Feature[] {
  const m = c.part.marker;
  return m == null ? c.part.features : c.part.features.slice(0, m);
}

/** The rebuild's identity: the cut feature list, less the hidden flags and the editable sketches. */
export function fingerprint(c: Pick<AsmComponent, 'part'>): string {
  return JSON.stringify(cutFeatures(c), (key, value) => {
    if (key === 'hidden') return undefined;
    if (key === 'sketch' && typeof value === 'object' && value !== null) return undefined;
    return value;
  });
}

function editedComponent(): string | null {
  const s = useAsm.getState();
  return s.editing ? (s.doc?.occurrences.find((o) => o.id === s.editing)?.comp ?? null) : null;
}

/** The first component that needs a rebuild: placed, not edited in place, and changed since its last one. */
function nextToBuild(doc: AsmDoc): { comp: AsmComponent; key: string } | null {
  const s = useAsm.getState();
  const edited = editedComponent();
  for (const comp of doc.components) {
    if (comp.id === edited || !doc.occurrences.some((o) => o.comp === comp.id)) continue;
    const key = fingerprint(comp);
    if (s.results[comp.id]?.key !== key) return { comp, key };
  }
  return null;
}

/** Rebuilds the components that changed, one at a time; resolves when none is left. */
export async function ensureResults(): Promise<void> {
  const gen = generation();
  // the generation whose pass is running: a pass for an assembly no longer open ends at its next answer
  if (working().passOf === gen) return;
  setWorking({ passOf: gen });
  try {
    for (;;) {
      const doc = useAsm.getState().doc;
      if (!doc || gen !== generation()) return;
      const next = nextToBuild(doc);
      if (!next) return;
      let res: RebuildResult | null = null;
      let error: string | undefined;
      try {
        res = await rebuild(cutFeatures(next.comp));
        const failed = res.features.find((f) => !f.ok);
        if (failed) error = failed.error ?? 'failed';
      } catch (e) {
        error = errorText(e);
      }
      // another document, or this component gone: the answer belongs to nothing shown
      const now = useAsm.getState();
      if (gen !== generation() || !now.doc) return;
      const comp = now.doc.components.find((c) => c.id === next.comp.id);
      if (!comp) continue;
      // a rejected rebuild keeps the bodies the component had, with the error beside them
      const kept = res ?? now.results[comp.id]?.res ?? null;
      useAsm.setState({
        results: { ...now.results, [comp.id]: { key: next.key, res: kept, ...(error !== undefined ? { error } : {}) } },
      });
      if (error !== undefined) toast(`${comp.name}: ${error}`, 'error');
      if (res) followPart(comp.id, res);
      refresh();
    }
  } finally {
    if (working().passOf === gen) setWorking({ passOf: null });
  }
}

/** The ends of joints on a rebuilt component move with the snap points they were taken from. */
export function followJoints(doc: AsmDoc, compId: string, res: RebuildResult): AsmDoc {
  const onComp = new Set(doc.occurrences.filter((o) => o.comp === compId).map((o) => o.id));
  let changed = false;
  const follow = (end: JointOrigin): JointOrigin => {
    if (!onComp.has(end.occ) || !end.snap) return end;
    const mesh = res.meshes[end.snap.body];
    if (!mesh) return end;
    const found = resnap(mesh, end);
    if (!found) return end;
    const d = (a: readonly number[], b: readonly number[]) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    if (d(found.o, end.o) + d(found.z, end.z) < 1e-7) return end;
    changed = true;
    return { ...end, o: found.o, z: found.z, x: found.x };
  };
  const joints = doc.joints.map((j): Joint => {
    const a = follow(j.a),
      b = follow(j.b);
    return a === j.a && b === j.b ? j : { ...j, a, b };
  });
  return changed ? { ...doc, joints } : doc;
}

/** Joint origins follow the rebuilt part, without an undo step. */
export function followPart(compId: string, res: RebuildResult): void {
  const doc = useAsm.getState().doc;
  if (!doc) return;
  const next = followJoints(doc, compId, res);
  if (next !== doc) useAsm.setState({ doc: next });
}
