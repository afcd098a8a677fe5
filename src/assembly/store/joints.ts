// The joint command: two origins picked (or, as built, two components and one position), adjusted while
// the assembly follows, and made one undo step by OK; cancel puts every part back.
import { newId } from '../../model/store';
import { clampValue, dirToLocal, dirToWorld, dofCount, frameMatrix, toLocal, toWorld } from '../solve';
import {
  DOFS,
  ID_PREFIX,
  JOINT_LABEL,
  type AsmDoc,
  type Joint,
  type JointOrigin,
  type JointType,
} from '../types/records';
import { lockJoint, toast, useAsm } from './core';
import { cancelTool, commitAsm } from './history';
import { placedDraft, refresh } from './refresh';
import type { JointTool } from './state';

/** The type's label without hyphens and the smallest number from 1 that no joint's name uses. */
export function jointName(joints: readonly Pick<Joint, 'name'>[], type: JointType): string {
  const label = JOINT_LABEL[type].replace(/-/g, '');
  const used = new Set(joints.map((j) => j.name));
  let n = 1;
  while (used.has(`${label}${n}`)) n++;
  return `${label}${n}`;
}

const unsetOrigin = (): JointOrigin => ({ occ: '', o: [0, 0, 0], z: [0, 0, 1], x: [1, 0, 0] });
const zeros = (type: JointType) => DOFS[type].map(() => 0);

function jointTool(): JointTool | null {
  const t = useAsm.getState().tool;
  return t?.kind === 'joint' ? t : null;
}

function setTool(tool: JointTool): void {
  useAsm.setState({ tool });
}

/** A joint placed from scratch goes back to its first step, and the assembly to where it was before. */
export function jointStepBack(): void {
  const t = useAsm.getState().tool;
  if (t?.kind === 'joint' && !t.asBuilt && !t.editId && t.step > 0) {
    useAsm.setState({ doc: t.before, tool: { ...t, step: 0, occA: undefined, occB: undefined } });
  }
}

export function startJoint(type: JointType = 'rigid', asBuilt = false): void {
  const s = useAsm.getState();
  if (!s.doc) return;
  if (s.doc.occurrences.length < 2) {
    toast('A joint needs two components: insert or create another one first', 'error');
    return;
  }
  cancelTool();
  const doc = useAsm.getState().doc!;
  const draft: Joint = {
    id: newId(ID_PREFIX.joint),
    name: jointName(doc.joints, type),
    type,
    a: unsetOrigin(),
    b: unsetOrigin(),
    offset: [0, 0, 0],
    angle: 0,
    values: zeros(type),
  };
  if (asBuilt) draft.asBuilt = true;
  useAsm.setState({ tool: { kind: 'joint', type, asBuilt, step: 0, draft, before: doc }, sel: [] });
}

/** Edits a joint: the draft stands in for it until OK or cancel. */
export function editJoint(id: string): void {
  cancelTool();
  const doc = useAsm.getState().doc;
  const j = doc?.joints.find((x) => x.id === id);
  if (!doc || !j) return;
  const asBuilt = !!j.asBuilt;
  useAsm.setState({
    tool: {
      kind: 'joint',
      type: j.type,
      asBuilt,
      step: asBuilt ? 3 : 2,
      draft: { ...j },
      occA: j.a.occ,
      occB: j.b.occ,
      editId: id,
      before: doc,
    },
    sel: [{ kind: 'joint', id }],
    doc: { ...doc, joints: doc.joints.filter((x) => x.id !== id) },
  });
  refresh();
}

const AXIS_SNAPS = new Set(['cylAxis', 'circle']);

/** A picked origin: end `a`, then end `b` (as built: the joint's position). */
export function pickJointOrigin(origin: JointOrigin): void {
  const t = jointTool();
  const doc = useAsm.getState().doc;
  if (!t || !doc) return;
  if (t.asBuilt) {
    if (t.step !== 2) return;
    pickAsBuiltPosition(t, doc, origin);
    return;
  }
  if (t.step === 0) {
    setTool({ ...t, step: 1, occA: origin.occ, draft: { ...t.draft, a: origin } });
    return;
  }
  if (t.step !== 1) return;
  if (origin.occ === t.occA) {
    toast('Pick the joint origin on the other component', 'error');
    return;
  }
  const draft: Joint = { ...t.draft, b: origin };
  if ((draft.type === 'slider' || draft.type === 'pinSlot') && !draft.slideAxis) {
    const onAxis = [draft.a.snap?.kind, origin.snap?.kind].some((k) => k && AXIS_SNAPS.has(k));
    draft.slideAxis = onAxis ? 'z' : 'x';
  }
  setTool({ ...t, step: 2, occB: origin.occ, draft });
  refresh();
  if (doc.occurrences.find((o) => o.id === t.occA)?.grounded) {
    toast('Component 1 is grounded, so component 2 moved to it');
  }
}

function pickAsBuiltPosition(t: JointTool, doc: AsmDoc, origin: JointOrigin): void {
  const at = doc.occurrences.find((o) => o.id === origin.occ);
  const A = doc.occurrences.find((o) => o.id === t.occA);
  const B = doc.occurrences.find((o) => o.id === t.occB);
  if (!at || !A || !B) return;
  const F = frameMatrix(origin);
  const wo = toWorld(at.T, [F[12], F[13], F[14]]);
  const wz = dirToWorld(at.T, [F[8], F[9], F[10]]);
  const wx = dirToWorld(at.T, [F[0], F[1], F[2]]);
  const end = (occ: typeof A): JointOrigin => {
    const e: JointOrigin = { occ: occ.id, o: toLocal(occ.T, wo), z: dirToLocal(occ.T, wz), x: dirToLocal(occ.T, wx) };
    if (origin.snap && occ.id === origin.occ) e.snap = origin.snap;
    return e;
  };
  setTool({ ...t, step: 3, draft: { ...t.draft, a: end(A), b: end(B), values: zeros(t.draft.type) } });
  refresh();
}

/** As built: the two components are clicked first; a rigid joint then needs no position. */
export function pickAsBuiltOcc(occ: string): void {
  const t = jointTool();
  if (!t || !t.asBuilt) return;
  if (t.step === 0) {
    setTool({ ...t, step: 1, occA: occ });
    return;
  }
  if (t.step !== 1) return;
  if (occ === t.occA) {
    toast('Click the other component', 'error');
    return;
  }
  const next: JointTool = { ...t, step: 2, occB: occ };
  setTool(next);
  if (t.draft.type === 'rigid') pickJointOrigin({ occ, o: [0, 0, 0], z: [0, 0, 1], x: [1, 0, 0] });
}

/** Changes of the draft while it is adjusted; new values are held to the limits and kept by the next solve. */
export function updateJointDraft(patch: Partial<Joint>): void {
  const t = jointTool();
  if (!t) return;
  let draft: Joint = { ...t.draft, ...patch };
  let type = t.type;
  if (patch.type && patch.type !== t.draft.type) {
    type = patch.type;
    draft.values = zeros(type);
    delete draft.limits;
    if (!t.editId) draft.name = jointName(t.before.joints, type);
  }
  if (patch.values) {
    draft = { ...draft, values: patch.values.slice(0, dofCount(draft)).map((v, i) => clampValue(draft, i, v)) };
    lockJoint(draft.id);
  }
  setTool({ ...t, type, draft });
  if (placedDraft(useAsm.getState().tool)) refresh();
}

/** The document OK of the placed joint command makes of the preview `doc`: the draft among its joints. */
export function withJoint(t: JointTool, doc: AsmDoc): AsmDoc {
  const order = t.before.joints.map((j) => j.id);
  const at = t.editId ? order.indexOf(t.editId) : -1;
  const joints = doc.joints.filter((j) => j.id !== t.draft.id);
  if (at >= 0) {
    // the edited joint goes back to its place among the joints that were before it
    const earlier = new Set(order.slice(0, at));
    const i = joints.filter((j) => earlier.has(j.id)).length;
    joints.splice(i, 0, t.draft);
  } else joints.push(t.draft);
  return { ...doc, joints };
}

function okJoint(t: JointTool): void {
  if (!placedDraft(t)) {
    toast(
      t.asBuilt ? 'Pick the components and the joint position first' : 'Pick a joint origin on both components first',
      'error',
    );
    return;
  }
  const doc = useAsm.getState().doc!;
  useAsm.setState({ tool: null });
  commitAsm(withJoint(t, doc), t.before);
  const s = useAsm.getState();
  const made = s.doc?.joints.find((j) => j.id === t.draft.id) ?? t.draft;
  useAsm.setState({ sel: [{ kind: 'joint', id: made.id }] });
  const problem = s.status[made.id];
  if (problem) toast(`${made.name}: ${problem}`, 'error');
  else {
    const moves = dofCount(made) > 0 ? '  ·  drag the part or use Drive Joints to move it' : '';
    toast(`${made.name} ${t.editId ? 'changed' : 'created'}${moves}`);
  }
}

/** OK of the running command (also Enter, and a right click in the view during a joint command). */
export function okTool(): void {
  const s = useAsm.getState();
  const tool = s.tool;
  if (!tool || !s.doc) return;
  if (tool.kind === 'joint') {
    okJoint(tool);
    return;
  }
  if (tool.kind === 'move' || tool.kind === 'drive') {
    const doc = s.doc;
    useAsm.setState({ tool: null });
    if (JSON.stringify(doc) !== JSON.stringify(tool.before)) commitAsm(doc, tool.before);
    return;
  }
  useAsm.setState({ tool: null });
}

export { cancelTool };
