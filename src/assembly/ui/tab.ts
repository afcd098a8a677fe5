// The Assemble tab of the ribbon and the tab shown while a component is edited in place.
import type { Btn, Panel } from '../../environments/ribbon';
import { dofCount } from '../solve/solve';
import { JOINT_LABEL, JOINT_TYPES, type AsmDoc, type JointType } from '../types';
import type { AsmSel, AsmTool } from '../viewport/host';
import { ANIMATE_SECONDS, type AsmActions } from './actions';

/** The icon of each joint type. */
export const JOINT_ICON: Readonly<Record<JointType, string>> = {
  rigid: 'jRigid',
  revolute: 'jRevolute',
  slider: 'jSlider',
  cylindrical: 'jCylindrical',
  pinSlot: 'jPinSlot',
  planar: 'jPlanar',
  ball: 'jBall',
};

/** What the tab's buttons read of the assembly. */
export interface AsmTabView {
  doc: AsmDoc | null;
  sel: readonly AsmSel[];
  outdated: readonly string[];
  tool: AsmTool | null;
}

/** The joint the Animate button runs: the selected one, else the first that is not suppressed and can move. */
export function animatedJoint(doc: AsmDoc | null, sel: readonly AsmSel[]): string | null {
  if (!doc) return null;
  const picked = sel.find((e) => e.kind === 'joint' && doc.joints.some((j) => j.id === e.id));
  if (picked) return picked.id;
  return doc.joints.find((j) => !j.suppressed && dofCount(j) > 0)?.id ?? null;
}

export function assembleTab(v: AsmTabView, act: AsmActions): Panel[] {
  const doc = v.doc;
  const occs = doc?.occurrences ?? [];
  const selOccs = v.sel.filter((e) => e.kind === 'occ').map((e) => e.id);
  const selected = occs.filter((o) => selOccs.includes(o.id));
  const few = occs.length < 2;
  const outdated = v.outdated.length;
  const allGrounded = selected.length > 0 && selected.every((o) => o.grounded);
  const animated = animatedJoint(doc, v.sel);
  const jointMenu: Btn[] = JOINT_TYPES.map((t) => ({
    icon: JOINT_ICON[t],
    label: `${JOINT_LABEL[t]} Joint`,
    run: () => act.startJoint(t),
  }));
  return [
    {
      title: 'Component',
      cols: [
        { icon: 'newComponent', label: 'New Component', img: 'asmNewComponent', run: () => act.newComponent() },
        { icon: 'insertPart', label: 'Insert Part', img: 'asmInsert', run: () => act.insertPart() },
        [
          {
            icon: 'refresh',
            label: outdated ? `Update (${outdated})` : 'Update',
            img: 'asmUpdate',
            disabled: !outdated,
            run: () => act.updateLinked(),
          },
          {
            icon: 'copy',
            label: 'Insert Another',
            disabled: selected.length !== 1 || v.sel.length !== 1,
            run: () => selected[0] && act.copyOccurrence(selected[0].id),
          },
          { icon: 'trash', label: 'Delete', disabled: !v.sel.length, run: () => act.deleteSelection() },
        ],
      ],
    },
    {
      title: 'Joint',
      cols: [
        {
          icon: 'joint',
          label: 'Joint',
          key: 'J',
          img: 'asmJoint',
          disabled: few,
          active: v.tool?.kind === 'joint' && !v.tool.asBuilt,
          run: () => act.startJoint(),
          menu: jointMenu,
        },
        [
          {
            icon: 'asBuilt',
            label: 'As-built Joint',
            img: 'asmAsBuilt',
            disabled: few,
            active: v.tool?.kind === 'joint' && v.tool.asBuilt,
            run: () => act.startJoint('rigid', true),
          },
          {
            icon: 'drive',
            label: 'Drive Joints',
            img: 'asmDrive',
            active: v.tool?.kind === 'drive',
            run: () => act.startDrive(),
          },
          {
            icon: 'play',
            label: 'Animate',
            disabled: !animated,
            run: () => animated && act.animateJoint(animated, ANIMATE_SECONDS),
          },
        ],
      ],
    },
    {
      title: 'Position',
      cols: [
        {
          icon: 'move',
          label: 'Move',
          key: 'M',
          img: 'asmMove',
          disabled: !selected.length,
          active: v.tool?.kind === 'move',
          run: () => act.startMove(selected.map((o) => o.id)),
        },
        [
          {
            icon: 'ground',
            label: allGrounded ? 'Unground' : 'Ground',
            img: 'asmGround',
            disabled: !selected.length,
            run: () => selected.forEach((o) => act.setGrounded(o.id, !allGrounded)),
          },
          {
            icon: 'eye',
            label: 'Show All',
            disabled: !occs.some((o) => o.hidden),
            run: () => occs.filter((o) => o.hidden).forEach((o) => act.toggleHidden(o.id)),
          },
        ],
      ],
    },
    {
      title: 'Inspect',
      cols: [
        {
          icon: 'bom',
          label: 'Bill of Materials',
          img: 'asmBom',
          active: v.tool?.kind === 'bom',
          run: () => act.toggleBom(),
        },
        {
          icon: 'interference',
          label: 'Interference',
          img: 'asmInterference',
          disabled: few,
          active: v.tool?.kind === 'interference',
          run: () => act.checkInterference(),
        },
      ],
    },
    {
      title: 'Output',
      cols: [
        { icon: 'drawing', label: 'Drawing', run: () => act.openDrawing() },
        { icon: 'export', label: 'Export STEP', img: 'asmStep', run: () => act.exportStep() },
        { icon: 'render', label: 'Render', run: () => act.openRender() },
      ],
    },
  ];
}

/** The tab while a component is edited in place: where the user is, and the way back. */
export function componentTab(name: string, act: Pick<AsmActions, 'exitEdit'>): Panel[] {
  return [
    {
      title: `Editing ${name}`,
      cols: [{ icon: 'exit', label: 'Return to Assembly', run: () => act.exitEdit() }],
    },
  ];
}
