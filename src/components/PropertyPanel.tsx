// The right-hand column: the analysis settings above, then one of the environment's panel, the running
// command's dialog, the measurement, the drive panel, or the part's properties.
import type { ReactNode } from 'react';
import { useStore, type StoreState } from '../model/store';
import { useEnvironment } from '../environments/registry';
import { CommandDialog } from './CommandDialog';
import { DrivePanel } from './DrivePanel';
import { MeshPanel } from './MeshPanel';
import { AnalysisPanel, AppearancePanel, MeasurePanel, PropertiesPanel, RenderStudioPanel } from './panels';

export type PanelChoice = 'form' | 'mesh' | 'render' | 'command' | 'measure' | 'drive' | 'appearance' | 'props';

/** Which panel fills the column: the first that applies. */
export function panelChoice(s: Pick<StoreState, 'env' | 'command' | 'measure' | 'panel'>): PanelChoice {
  if (s.env === 'form') return 'form';
  if (s.env === 'mesh' && !s.command) return 'mesh';
  if (s.env === 'render') return 'render';
  if (s.command) return 'command';
  if (s.measure) return 'measure';
  if (s.panel === 'drive') return 'drive';
  if (s.panel === 'appearance') return 'appearance';
  return 'props';
}

export function PropertyPanel() {
  const choice = useStore(panelChoice);
  const form = useEnvironment('form');
  const mesh = useEnvironment('mesh');
  const sketch = useEnvironment('sketch');
  let body: ReactNode;
  switch (choice) {
    case 'form':
      body = form?.panel?.() ?? null;
      break;
    case 'mesh':
      body = mesh?.panel?.() ?? <MeshPanel />;
      break;
    case 'render':
      body = (
        <>
          <RenderStudioPanel />
          <AppearancePanel closable={false} />
        </>
      );
      break;
    case 'command':
      body = <CommandDialog />;
      break;
    case 'measure':
      body = <MeasurePanel />;
      break;
    case 'drive':
      body = sketch?.panel?.() ?? <DrivePanel />;
      break;
    case 'appearance':
      body = <AppearancePanel />;
      break;
    default:
      body = <PropertiesPanel />;
  }
  return (
    <aside className="card right-panel" data-panel="right" data-show={choice}>
      <AnalysisPanel />
      {body}
    </aside>
  );
}
