// The part modeller's own ribbon tabs: 3D Model, Surface, Sheet Metal, Inspect, Tools, View and Environments.
import { useStore, VISUAL_STYLES, type CommandKind, type StoreState } from '../../model/store';
import { hasKernel, openDialog } from '../../kernel/api';
import type { Feature, FeatureType } from '../../model/types';
import { FEATURE_KINDS, type RibbonPlace } from '../../model/kinds';
import type { Btn, Panel } from '../../environments/ribbon';
import { commandOr } from '../ui/commands';
import { resolveTheme } from '../ui/theme';
import { startSketchButton } from '../../viewport/sketch/ribbon';

const S = () => useStore.getState();

function command(s: StoreState, kind: CommandKind, label: string, icon: string = kind, key?: string): Btn {
  return { icon, label, key, img: kind, run: () => S().startCommand(kind), active: s.command?.kind === kind };
}

async function derive(): Promise<void> {
  if (!hasKernel()) {
    S().toast('Derive needs the desktop app', 'error');
    return;
  }
  const path = await openDialog({
    title: 'Derive',
    filters: [{ name: 'Korvel part or STEP', extensions: ['korvel', 'step', 'stp'] }],
  });
  if (typeof path === 'string' && path) S().addDerive(path);
}

/** The Hem button: a flange folded flat onto the sheet. */
export function startHem(): void {
  S().startCommand('smFlange');
  if (S().command?.kind === 'smFlange')
    S().presetDraft({ angle: 180, length: 10, hem: true, bendRadius: 0.5 } as Partial<Feature>);
}

/** The Material button: the properties panel, with its material choice brought to the eye. */
export function focusMaterial(): void {
  S().showProperties(true);
  setTimeout(() => {
    const el = document.getElementById('material-select');
    if (!el) return;
    el.focus();
    el.classList.add('pulse');
    setTimeout(() => el.classList.remove('pulse'), 1200);
  }, 50);
}

function toggleAnalysis(a: 'zebra' | 'draft' | 'curvature' | 'section') {
  return () => S().setAnalysis(S().analysis === a ? null : a);
}

export function setPanel(panel: StoreState['panel']) {
  return () => S().setPanel(panel);
}

/** A feature kind's button at one of its ribbon places. */
function kindButton(s: StoreState, kind: FeatureType, place: RibbonPlace): Btn {
  const { label, key } = place;
  const icon = place.icon ?? FEATURE_KINDS[kind].icon;
  const action = place.action;
  switch (action) {
    case undefined:
      return command(s, kind as CommandKind, label, icon, key);
    case 'sketch':
      return { ...startSketchButton(s), icon, label, key };
    case 'surface': {
      const k = kind as 'extrude' | 'revolve' | 'sweep' | 'loft';
      return {
        icon,
        label,
        img: kind,
        run: () => S().startSurface(k),
        active: s.command?.kind === kind && (s.command.draft as { surface?: boolean }).surface === true,
      };
    }
    case 'hem':
      return { icon, label, img: kind, run: startHem };
    case 'derive':
      return { icon, label, img: kind, run: () => void derive() };
    case 'import':
      // the File menu's Import STEP, so every way in asks and refuses alike
      return { icon, label, run: commandOr('file.importStep', label) };
    case 'form':
      return { icon, label, img: kind, disabled: s.command != null, run: commandOr('form.start', 'Create Form') };
    default: {
      const missing: never = action;
      throw new Error(`no ribbon action ${String(missing)}`);
    }
  }
}

/** A panel of feature kinds' buttons, laid out by their rows' places: one button a column large, more stacked. */
function kindPanel(s: StoreState, tab: RibbonPlace['tab'], title: string): Panel {
  const placed: { kind: FeatureType; place: RibbonPlace }[] = [];
  for (const [kind, row] of Object.entries(FEATURE_KINDS) as [FeatureType, (typeof FEATURE_KINDS)[FeatureType]][])
    for (const place of row.ribbon ?? []) if (place.tab === tab && place.panel === title) placed.push({ kind, place });
  placed.sort((a, b) => a.place.at[0] - b.place.at[0] || a.place.at[1] - b.place.at[1]);
  const cols: Btn[][] = [];
  for (const { kind, place } of placed) (cols[place.at[0]] ??= []).push(kindButton(s, kind, place));
  return { title, cols: cols.filter(Boolean).map((c) => (c.length === 1 ? c[0] : c)) };
}

export function modelTab(s: StoreState): Panel[] {
  return [
    kindPanel(s, 'model', 'Sketch'),
    kindPanel(s, 'model', 'Create'),
    kindPanel(s, 'model', 'Modify'),
    kindPanel(s, 'model', 'Work Features'),
    kindPanel(s, 'model', 'Pattern'),
    { title: 'Convert', cols: [{ icon: 'convert', label: 'Convert to Sheet Metal', run: () => S().setEnv('sheet') }] },
  ];
}

export function surfaceTab(s: StoreState): Panel[] {
  return [kindPanel(s, 'surface', 'Create'), kindPanel(s, 'surface', 'Modify')];
}

export function sheetTab(s: StoreState): Panel[] {
  return [
    kindPanel(s, 'sheet', 'Sketch'),
    kindPanel(s, 'sheet', 'Create'),
    kindPanel(s, 'sheet', 'Modify'),
    {
      title: 'Flat Pattern',
      cols: [
        {
          icon: 'flat',
          label: 'Flat Pattern',
          active: s.showFlat,
          run: () => S().setShowFlat(!S().showFlat),
        },
        { icon: 'export', label: 'Export DXF', run: commandOr('sheet.exportDxf', 'Export DXF') },
      ],
    },
    {
      title: 'Setup',
      cols: [{ icon: 'options', label: 'Sheet Metal Defaults', run: () => S().setDialog('docSettings') }],
    },
    { title: 'Exit', cols: [{ icon: 'exit', label: 'Finish Sheet Metal', run: () => S().setEnv('model') }] },
  ];
}

export function inspectTab(s: StoreState): Panel[] {
  const analysis = (a: 'zebra' | 'draft' | 'curvature' | 'section', label: string): Btn => ({
    icon: ANALYSIS_ICON[a],
    label,
    active: s.analysis === a,
    run: toggleAnalysis(a),
  });
  return [
    {
      title: 'Measure',
      cols: [
        {
          icon: 'measure',
          label: 'Measure',
          key: 'M',
          img: 'measure',
          active: s.measure != null || (s.mode === 'sketch' && s.sketchTool === 'measure'),
          run: () => (S().measure ? S().endMeasure() : S().startMeasure()),
        },
      ],
    },
    {
      title: 'Motion',
      cols: [{ icon: 'drive', label: 'Drive Constraint', active: s.panel === 'drive', run: setPanel('drive') }],
    },
    {
      title: 'Physical',
      cols: [{ icon: 'props', label: 'Properties', active: s.panel === 'props', run: setPanel('props') }],
    },
    {
      title: 'Analysis',
      cols: [
        [analysis('zebra', 'Zebra'), analysis('draft', 'Draft'), analysis('curvature', 'Curvature')],
        analysis('section', 'Section Analysis'),
      ],
    },
  ];
}

export function toolsTab(): Panel[] {
  return [
    { title: 'Material', cols: [{ icon: 'material', label: 'Material', run: focusMaterial }] },
    {
      title: 'Options',
      cols: [
        { icon: 'options', label: 'Application Options', run: () => S().setDialog('options') },
        { icon: 'props', label: 'Document Settings', run: () => S().setDialog('docSettings') },
      ],
    },
  ];
}

const ANALYSIS_ICON = { zebra: 'zebra', draft: 'draftAnalysis', curvature: 'curvature', section: 'sectionAnalysis' };

const STYLE_ICON: Record<string, string> = {
  shaded: 'shaded',
  shadedHidden: 'shadedHidden',
  shadedEdges: 'shadedEdges',
  wireframe: 'wireframe',
  wireHidden: 'wireHidden',
  wireVisible: 'wireVisible',
};
const STYLE_LABEL: Record<string, string> = {
  shaded: 'Shaded',
  shadedHidden: 'Shaded + Hidden Edges',
  shadedEdges: 'Shaded + Visible Edges',
  wireframe: 'Wireframe',
  wireHidden: 'Wireframe + Hidden Edges',
  wireVisible: 'Wireframe + Visible Edges',
};

export function viewTab(s: StoreState): Panel[] {
  const theme = resolveTheme(s.options.theme);
  const visible = (on: boolean, label: string, icon: string, run: () => void): Btn => ({
    icon,
    label,
    active: on,
    run,
  });
  const styles = VISUAL_STYLES.map((v): Btn => ({
    icon: STYLE_ICON[v.id],
    label: STYLE_LABEL[v.id],
    key: `Ctrl+${v.key}`,
    active: s.view.style === v.id,
    run: () => S().setView({ style: v.id }),
  }));
  return [
    {
      title: 'Visibility',
      cols: [
        [
          visible(s.showOriginPlanes, 'Origin Planes', 'plane', () => S().setOriginPlanes(!S().showOriginPlanes)),
          visible(s.view.grid, 'Grid', 'grid', () => S().setView({ grid: !S().view.grid })),
        ],
        [
          visible(s.view.sketches !== false, 'Sketches', 'sketch', () =>
            S().setView({ sketches: S().view.sketches === false }),
          ),
          visible(s.view.workFeatures !== false, 'Work Features', 'workPlane', () =>
            S().setView({ workFeatures: S().view.workFeatures === false }),
          ),
        ],
      ],
    },
    {
      title: 'Theme',
      cols: [
        {
          icon: theme === 'light' ? 'sun' : 'moon',
          label: theme === 'light' ? 'Light Mode' : 'Dark Mode',
          run: () => S().setOptions({ theme: resolveTheme(S().options.theme) === 'light' ? 'dark' : 'light' }),
        },
      ],
    },
    {
      title: 'Appearance',
      cols: [
        { icon: 'appearance', label: 'Appearance', active: s.panel === 'appearance', run: setPanel('appearance') },
        styles.slice(0, 3),
        styles.slice(3, 6),
        [
          {
            icon: 'ortho',
            label: 'Orthographic',
            active: !s.view.perspective,
            run: () => S().setView({ perspective: false }),
          },
          {
            icon: 'perspective',
            label: 'Perspective',
            active: s.view.perspective,
            run: () => S().setView({ perspective: true }),
          },
        ],
      ],
    },
    {
      title: 'Layout',
      cols: [
        {
          icon: 'quadViews',
          label: 'Multiple Views',
          active: s.view.quad === true,
          run: () => S().setView({ quad: !S().view.quad }),
        },
      ],
    },
    {
      title: 'Navigate',
      cols: [
        [
          { icon: 'fit', label: 'Zoom All', run: () => S().requestView('fit') },
          { icon: 'home', label: 'Home View', key: 'F6', run: () => S().requestView('iso') },
          { icon: 'lookAt', label: 'Look At', run: () => S().requestView('lookAt') },
        ],
      ],
    },
  ];
}

export function envTab(s: StoreState): Panel[] {
  const go = (env: 'render' | 'sheet' | 'drawing' | 'mesh', label: string, icon: string): Btn => ({
    icon,
    label,
    active: s.env === env,
    run: () => S().setEnv(env),
  });
  return [
    {
      title: 'Begin',
      cols: [
        go('render', 'Render Studio', 'render'),
        go('sheet', 'Sheet Metal', 'sheet'),
        go('drawing', 'Drawing', 'drawing'),
        go('mesh', 'Mesh / Scan', 'mesh'),
      ],
    },
  ];
}
