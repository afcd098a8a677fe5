// What floats over the 3D view for an assembly: the edit-in-place bar (inside the view's box), the joint
// command's hint (one of the view's hint lines, above its navigation bar), the cursor tip and the right-click
// menu.
import { PopupMenu } from '../../components/ui/PopupMenu';
import { useStore } from '../../model/store';
import { useAsm } from '../store';
import { closeAsmMenu, useAsmUi } from '../viewport/uiStore';
import { popupItems } from './AsmBrowser';
import { useActions } from './context';
import { viewMenu } from './menus';

const AS_BUILT_HINTS = [
  'Click component 1',
  'Click component 2',
  'Click the joint position',
  'Adjust the motion, then OK (Enter)',
];
const HINTS = [
  'Joint: click the snap point on the part that moves',
  'Now click where it goes on the other part',
  'Choose the motion · Flip / Offset / Angle · OK (Enter)',
];

/** The view's hint during a joint command. */
export function overlayHint(asBuilt: boolean, step: number): string {
  const list = asBuilt ? AS_BUILT_HINTS : HINTS;
  return list[Math.min(step, list.length - 1)];
}

/** The cursor tip's place: 16 px right of and 12 px below the cursor. */
export const TIP_OFFSET = { x: 16, y: 12 } as const;

/** While a component is edited in place: the bar over the 3D view that leads back to the assembly. */
export function AsmEditBar() {
  const act = useActions();
  const name = useAsm((s) => s.doc?.occurrences.find((o) => o.id === s.editing)?.name ?? null);
  if (name === null) return null;
  return (
    <div className="asm-edit-bar" role="status">
      <span>{`Editing ${name} in place`}</span>
      <button type="button" className="btn primary" onClick={() => act.exitEdit()}>
        Return to Assembly
      </button>
    </div>
  );
}

/** The joint command's step, as a hint line of the 3D view at an assembly's top level. */
export function AsmJointHint() {
  const shown = useAsm((s) => !!s.doc && !s.editing);
  const tool = useAsm((s) => s.tool);
  const env = useStore((s) => s.env);
  if (!shown || tool?.kind !== 'joint' || env === 'drawing' || env === 'render') return null;
  return <div className="asm-hint hint-line">{overlayHint(tool.asBuilt, tool.step)}</div>;
}

export function AsmOverlay() {
  const act = useActions();
  const doc = useAsm((s) => s.doc);
  const editing = useAsm((s) => s.editing);
  const env = useStore((s) => s.env);
  const { tip, menu } = useAsmUi();
  if (!doc || editing) return null;
  if (env === 'drawing' || env === 'render') return null;
  return (
    <>
      {tip ? (
        <div className="asm-tip" style={{ left: tip.x + TIP_OFFSET.x, top: tip.y + TIP_OFFSET.y }}>
          {tip.text}
        </div>
      ) : null}
      {menu ? (
        <PopupMenu x={menu.x} y={menu.y} items={popupItems(viewMenu(doc, menu.occ, act))} onClose={closeAsmMenu} />
      ) : null}
    </>
  );
}
