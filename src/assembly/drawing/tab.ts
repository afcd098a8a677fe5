// The assembly drawing's ribbon panel in the drawing's tab, its tool tips, and the keys of its modes.
import type { Panel } from '../../environments/ribbon';
import type { KeyAnswer, KeyLike } from '../../environments/registry';
import type { ToolInfo } from '../../model/kinds';
import { asmTop } from '../store/core';
import { autoBalloon, setAsmDrawingMode, useAsmDrawing } from './hooks';

export const ASM_DRAWING_TOOL_INFO: Readonly<Record<string, ToolInfo>> = {
  asmPartsList: {
    what: "The assembly's parts list on the sheet: item number, quantity, part name, material and mass.",
    how: "Click where the table's top left corner goes; drag it to move it.",
  },
  asmBalloon: {
    what: "Item balloons: the part's number from the parts list, with a leader to the part.",
    how: "Click a part's edge in a view (Esc when done). Drag a balloon to move it.",
  },
  asmAutoBalloon: {
    what: 'One balloon for every part shown in the selected view (or the base view), placed around it.',
  },
  asmDrawing: {
    what: 'A drawing of the assembly: views of all placed parts, a parts list and balloons. It follows the assembly when parts move or change.',
  },
};

const toggle = (mode: 'balloon' | 'partsList') => () =>
  setAsmDrawingMode(useAsmDrawing.getState().mode === mode ? null : mode);

/** The "Assembly" panel of the drawing's tab, only for an assembly's drawing. */
export function asmDrawingTab(): Panel[] {
  if (!asmTop()) return [];
  const mode = useAsmDrawing.getState().mode;
  return [
    {
      title: 'Assembly',
      cols: [
        {
          icon: 'bom',
          label: 'Parts List',
          img: 'asmPartsList',
          active: mode === 'partsList',
          run: toggle('partsList'),
        },
        [
          { icon: 'circle', label: 'Balloon', img: 'asmBalloon', active: mode === 'balloon', run: toggle('balloon') },
          { icon: 'autoConstrain', label: 'Auto Balloon', img: 'asmAutoBalloon', run: () => autoBalloon() },
        ],
      ],
    },
  ];
}

/** Escape ends a placement mode before the drawing sees the key. */
export function asmDrawingKey(e: KeyLike): KeyAnswer {
  if (e.key !== 'Escape' || !useAsmDrawing.getState().mode) return false;
  useAsmDrawing.setState({ mode: null });
  return true;
}
