// The form environment's ribbon tab: create primitives and faces, modify the cage, symmetry, display, finish.
import type { Btn, Panel } from '../environments/ribbon';
import { useForm, formActions as A } from './store';
import type { PrimKind } from './cage';
import { noSym } from './store';
import { FORM_TOOLS, type FormToolId } from './tools';

/** The primitive kinds in the order of their buttons, with their rows. */
export const PRIM_KINDS: readonly { kind: PrimKind; label: string; icon: string; key: string }[] = (
  ['box', 'plane', 'cylinder', 'sphere', 'torus', 'quadball'] as const
).map((kind) => ({ kind, label: FORM_TOOLS[kind].label, icon: FORM_TOOLS[kind].icon, key: FORM_TOOLS[kind].key }));

const AXES = ['X', 'Y', 'Z'] as const;
const MIRROR_ICONS = ['fSymmetry', 'fSymmetryY', 'fSymmetryZ'] as const;

/** The tab's panels for the session as it is now. */
export function FormTab(): Panel[] {
  const s = useForm.getState();
  const tool = s.tool;
  const prim = (i: number): Btn => {
    const k = PRIM_KINDS[i];
    return {
      icon: k.icon,
      label: k.label,
      img: k.key,
      active: tool?.kind === 'prim' && tool.params.kind === k.kind,
      run: () => A.startPrim(k.kind),
    };
  };
  const op = (id: FormToolId, run: () => void, key?: string): Btn => {
    const r = FORM_TOOLS[id];
    return { icon: r.icon, label: r.label, img: r.key, run, ...(key ? { key } : {}) };
  };
  const mirror = (i: number): Btn => ({
    icon: MIRROR_ICONS[i],
    label: `Mirror ${AXES[i]}`,
    active: s.sym.mirror[i],
    run: () => {
      const m = [...s.sym.mirror] as [boolean, boolean, boolean];
      m[i] = !m[i];
      A.setSym({ ...s.sym, mirror: m });
    },
  });
  const display = (icon: string, label: string, mode: 'box' | 'smooth', key: string): Btn => ({
    icon,
    label,
    key,
    active: s.display === mode,
    run: () => A.setDisplay(mode),
  });
  return [
    {
      title: 'Create',
      cols: [
        prim(0),
        [prim(1), prim(2), prim(3)],
        [prim(4), prim(5), { ...op('face', A.startFace), active: tool?.kind === 'face' }],
      ],
    },
    {
      title: 'Modify',
      cols: [
        {
          ...op('edit', () => {
            A.cancelTool();
            A.setFilter('all');
          }),
          active: tool == null,
        },
        [op('insertEdge', A.insertEdge), op('subdivide', A.subdivide), op('bridge', A.bridge)],
        [op('fillHole', A.fillHole), op('weld', A.weld), op('delete', A.deleteSel, 'Del')],
        [op('crease', () => A.crease(true)), op('uncrease', () => A.crease(false)), op('flatten', A.flatten)],
      ],
    },
    {
      title: 'Symmetry',
      cols: [
        [mirror(0), mirror(1), mirror(2)],
        { icon: 'fNoSymmetry', label: 'Clear Symmetry', run: () => A.setSym(noSym()) },
      ],
    },
    {
      title: 'Utilities',
      cols: [
        [display('fDisplay', 'Box Display', 'box', 'Alt+1'), display('form', 'Smooth Display', 'smooth', 'Alt+3')],
      ],
    },
    { title: 'Finish', cols: [{ icon: 'fFinish', label: 'Finish Form', run: A.finish }] },
  ];
}

export const formTab = FormTab;
