// The drawing's ribbon tab: place views, annotate, manage sheets and write the output.
import { useStore } from '../model/store';
import type { CommandId } from '../environments/registry';
import type { Btn, Panel } from '../environments/ribbon';
import { commandOr } from '../components/ui/commands';
import { drawingExtras } from './extras';

const S = () => useStore.getState();

export function drawingTab(): Panel[] {
  const d = (icon: string, label: string, id: CommandId & `drawing.${string}`): Btn => ({
    icon,
    label,
    run: commandOr(id, label),
  });
  return [
    {
      title: 'Create',
      cols: [
        d('drawing', 'Base', 'drawing.base'),
        d('projected', 'Projected', 'drawing.projected'),
        d('split', 'Section', 'drawing.section'),
        d('flat', 'Flat Pattern View', 'drawing.flatView'),
      ],
    },
    {
      title: 'Annotate',
      cols: [
        d('dimension', 'Dimension', 'drawing.dimension'),
        [d('text', 'Text', 'drawing.text'), d('select', 'Select / Move', 'drawing.select')],
      ],
    },
    ...(drawingExtras().ribbon?.() ?? []),
    {
      title: 'Sheet',
      cols: [
        [
          d('plus', 'New Sheet', 'drawing.newSheet'),
          d('trash', 'Delete Selected', 'drawing.deleteSelected'),
          d('refresh', 'Update Views', 'drawing.updateViews'),
        ],
      ],
    },
    {
      title: 'Output',
      cols: [
        d('print', 'Print', 'drawing.print'),
        [
          d('exportPdf', 'Export PDF', 'drawing.exportPdf'),
          d('exportDxf', 'Export DXF', 'drawing.exportDxf'),
          d('exportSvg', 'Export SVG', 'drawing.exportSvg'),
        ],
      ],
    },
    { title: 'Exit', cols: [{ icon: 'exit', label: 'Return to Model', key: 'Esc', run: () => S().setEnv('model') }] },
  ];
}
