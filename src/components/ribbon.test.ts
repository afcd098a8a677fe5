// Ribbon tabs per environment, the tab that follows the state, split-button memory and button actions.
import { beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { extrude, resetStore, resultWith, sketchFeature } from '../model/store/storeFixture';
import type { Env } from '../model/store';
import { allButtons, ribbonPanels, type Btn } from './ribbonPanels';
import { startHem } from './partModeller/tabs';
import { commandChanged } from '../model/store/inPlace';
import { followTab, isContextual, tabLabel, visibleTabs, type TabState } from './ribbonTabs';
import { chooseSplitVariant, splitVariant, SPLIT_GROUPS } from '../viewport/sketch/tools';
import { tipImages, tipPicturePaths } from './tipImages';
import { toolInfoOf, toolInfos } from './toolInfo';
import { ASM_TOOL_INFO } from '../assembly/ui/tips';
import { hasIcon, iconPaths } from './ui/Icons';
import { updateEnvironment } from '../environments/registry';
import { FEATURE_ICON } from './featureTree';
import { withShellEnvironments, workspaceStates } from './environmentFixture';

withShellEnvironments();

const S = () => useStore.getState();
/** A shell state: the part store's environment, and an assembly's level. */
const st = (env: Env, extra: { sketching?: boolean; assemblyTop?: boolean; inPlace?: boolean } = {}): TabState => ({
  sketching: extra.sketching ?? false,
  states: {
    ...workspaceStates(env),
    assembly: { top: extra.assemblyTop ?? false, inPlace: extra.inPlace ?? false },
  },
});
const labels = (t: TabState) => visibleTabs(t).map((x) => tabLabel(x));
const button = (tab: Parameters<typeof ribbonPanels>[0], label: string): Btn => {
  const b = allButtons(ribbonPanels(tab, S())).find((x) => x.label === label);
  if (!b) throw new Error(`no button ${label} on ${tab}`);
  return b;
};

beforeEach(resetStore);

describe('tabs per environment', () => {
  it.each([
    ['model', st('model'), ['3D Model', 'Sketch', 'Surface', 'Inspect', 'Tools', 'View', 'Environments']],
    [
      'sheet',
      st('sheet'),
      ['3D Model', 'Sheet Metal', 'Sketch', 'Surface', 'Inspect', 'Tools', 'View', 'Environments'],
    ],
    ['render', st('render'), ['3D Model', 'Sketch', 'Surface', 'Inspect', 'Tools', 'View', 'Environments', 'Render']],
    ['mesh', st('mesh'), ['3D Model', 'Sketch', 'Surface', 'Inspect', 'Tools', 'View', 'Environments', 'Mesh']],
    ['drawing', st('drawing'), ['Place Views']],
    ['form', st('form'), ['Form', 'Inspect', 'View']],
    ['assembly top level', st('model', { assemblyTop: true }), ['Assemble', 'View']],
    ['assembly top level rendering', st('render', { assemblyTop: true }), ['Assemble', 'View', 'Render']],
    ['assembly drawing', st('drawing', { assemblyTop: true }), ['Place Views']],
    [
      'component in place',
      st('model', { inPlace: true }),
      ['Component', '3D Model', 'Sketch', 'Surface', 'Inspect', 'Tools', 'View', 'Environments'],
    ],
  ])('%s', (_name, state, want) => {
    expect(labels(state)).toEqual(want);
  });

  it('marks Sketch as contextual only while sketching', () => {
    expect(isContextual('sketch', st('model'))).toBe(false);
    expect(isContextual('sketch', st('model', { sketching: true }))).toBe(true);
    expect(isContextual('sheet', st('sheet'))).toBe(true);
    expect(isContextual('view', st('model'))).toBe(false);
  });
});

describe('the active tab follows the state', () => {
  it.each([
    ['opening a sketch', st('model'), st('model', { sketching: true }), 'view', 'sketch'],
    ['leaving a sketch', st('model', { sketching: true }), st('model'), 'sketch', 'model'],
    ['leaving a sketch in sheet metal', st('sheet', { sketching: true }), st('sheet'), 'sketch', 'sheet'],
    ['entering render', st('model'), st('render'), 'env', 'studio'],
    ['entering sheet metal', st('model'), st('sheet'), 'model', 'sheet'],
    ['entering the drawing', st('model'), st('drawing'), 'model', 'drawing'],
    ['entering mesh', st('model'), st('mesh'), 'view', 'mesh'],
    ['entering form', st('model'), st('form'), 'view', 'form'],
    ['returning to model', st('drawing'), st('model'), 'drawing', 'model'],
    ['entering an assembly', st('model'), st('model', { assemblyTop: true }), 'view', 'assemble'],
    [
      'editing a component in place',
      st('model', { assemblyTop: true }),
      st('model', { inPlace: true }),
      'assemble',
      'model',
    ],
    ['a change that moves nothing', st('model'), st('model'), 'view', 'view'],
  ] as const)('%s', (_name, prev, next, current, want) => {
    expect(followTab(prev, next, current)).toBe(want);
  });
});

describe('split buttons', () => {
  it('remember the variant chosen last for the whole run', () => {
    expect(splitVariant('arc')).toBe('arc');
    chooseSplitVariant('arc', 'arcCenter');
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    S().finishSketch();
    expect(splitVariant('arc')).toBe('arcCenter');
    const main = allButtons(ribbonPanels('sketch', S())).find((b) => b.menu?.some((m) => m.label === 'Tangent Arc'))!;
    expect(main.label).toBe('Center Point Arc');
    chooseSplitVariant('arc', 'notAnArc');
    expect(splitVariant('arc')).toBe('arcCenter');
  });

  it('a variant chosen from the menu becomes the tool and the remembered choice', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const rect = allButtons(ribbonPanels('sketch', S())).find((b) =>
      b.menu?.some((m) => m.label === 'Three Point Rectangle'),
    )!;
    rect.menu!.find((m) => m.label === 'Three Point Rectangle')!.run!();
    expect(S().sketchTool).toBe('rect3');
    expect(splitVariant('rect')).toBe('rect3');
  });
});

describe('buttons', () => {
  function part(): void {
    S().commit([sketchFeature('s1'), extrude('e1', 's1')]);
    S().setResult(resultWith(1, [{ id: 's1' }, { id: 'e1' }]), false);
  }

  it('Start 2D Sketch and Create Form are disabled while a command runs', () => {
    part();
    expect(button('model', 'Start 2D Sketch').disabled).toBe(false);
    S().startCommand('fillet');
    expect(button('model', 'Start 2D Sketch').disabled).toBe(true);
    expect(button('model', 'Create Form').disabled).toBe(true);
    expect(button('model', 'Fillet').active).toBe(true);
  });

  it('Hem starts a flange whose draft is folded flat', () => {
    part();
    startHem();
    expect(S().command?.kind).toBe('smFlange');
    expect(S().command?.draft).toMatchObject({ angle: 180, length: 10, hem: true, bendRadius: 0.5 });
    // the fold is where the command starts, no change of the user's to save or lose
    expect(commandChanged(S())).toBe(false);
  });

  it.each([
    ['model', 'Extrude', 'extrude'],
    ['model', 'Move Body', 'moveBody'],
    ['model', 'Plane', 'workPlane'],
    ['surface', 'Patch', 'patch'],
    ['sheet', 'Corner Round', 'fillet'],
  ] as const)('%s / %s starts the %s command', (tab, label, kind) => {
    part();
    button(tab, label).run!();
    expect(S().command?.kind).toBe(kind);
  });

  it('a sketch tool outside a sketch waits for the sketch plane, inside it is chosen', () => {
    button('sketch', 'Trim').run!();
    expect(S().pickingSketchPlane).toBe(true);
    expect(S().pendingTool).toBe('trim');
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    expect(S().sketchTool).toBe('trim');
    button('sketch', 'Offset').run!();
    expect(S().sketchTool).toBe('offset');
    expect(button('sketch', 'Offset').active).toBe(true);
  });

  it('Construction without a sketch selection asks for one', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    button('sketch', 'Construction').run!();
    expect(S().message).toEqual({ text: 'Select sketch geometry first', level: 'error' });
    button('sketch', 'Centerline').run!();
    expect(S().sketchTool).toBe('centerline');
  });

  it('the Finish Sketch and Start 2D Sketch buttons depend on being in a sketch', () => {
    const has = (label: string) => allButtons(ribbonPanels('sketch', S())).some((b) => b.label === label);
    expect([has('Start 2D Sketch'), has('Finish Sketch'), has('Auto Constrain')]).toEqual([true, false, false]);
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    expect([has('Start 2D Sketch'), has('Finish Sketch'), has('Auto Constrain')]).toEqual([false, true, true]);
  });

  it('the theme button shows the theme in use and switches it', () => {
    expect(button('view', 'Dark Mode')).toBeDefined();
    button('view', 'Dark Mode').run!();
    expect(S().options.theme).toBe('light');
    expect(button('view', 'Light Mode')).toBeDefined();
  });

  it('mesh buttons other than Import Mesh are disabled without a mesh selection', () => {
    const buttons = allButtons(ribbonPanels('mesh', S()));
    expect(buttons.filter((b) => !b.disabled).map((b) => b.label)).toEqual(['Import Mesh', 'Finish Mesh']);
  });

  it('a tool of a later environment says it is unavailable instead of doing nothing', () => {
    button('drawing', 'Base').run!();
    expect(S().message?.text).toBe('Base is not available in this version yet');
  });
});

const EVERY_TAB = [
  'model',
  'surface',
  'sheet',
  'sketch',
  'inspect',
  'tools',
  'view',
  'env',
  'studio',
  'drawing',
  'mesh',
  'form',
] as const;

describe('icons of the buttons and features', () => {
  it('every ribbon button and every feature kind names an icon that exists', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const icons = EVERY_TAB.flatMap((t) => allButtons(ribbonPanels(t, S())).map((b) => `${t}/${b.label}: ${b.icon}`));
    expect(icons.filter((i) => !hasIcon(i.split(': ')[1]))).toEqual([]);
    expect(Object.entries(FEATURE_ICON).filter(([, icon]) => !hasIcon(icon))).toEqual([]);
  });
});

describe('render buttons', () => {
  const renderImage = () => allButtons(ribbonPanels('studio', S())).find((b) => b.label === 'Render Image')!;

  it('Render Image shows active only while a renderer is there to trace', () => {
    expect(S().render.raytrace).toBe(true);
    expect(renderImage().active).toBe(false);
    updateEnvironment('render', { state: { tracer: true } });
    expect(renderImage().active).toBe(true);
    S().setRender({ raytrace: false });
    expect(renderImage().active).toBe(false);
  });
});

describe('icons within a panel', () => {
  it('every button of a panel draws a picture of its own', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const clashes: string[] = [];
    for (const t of EVERY_TAB)
      for (const panel of ribbonPanels(t, S())) {
        const seen = new Map<string, string>();
        for (const b of allButtons([panel])) {
          const drawing = iconPaths(b.icon).join(' ');
          const other = seen.get(drawing);
          if (other !== undefined && other !== b.label) clashes.push(`${t}/${panel.title}: ${other} = ${b.label}`);
          else seen.set(drawing, b.label);
        }
      }
    expect(clashes).toEqual([]);
  });
});

describe('tool-tip tables', () => {
  // centre lines and centre points are format switches: their cards show a picture but no texts
  const WITHOUT_TEXT = ['patch', 'sk-centerPoint', 'sk-centerline', 'stitch'];

  it("has 121 tool texts beside the assembly's, a text for every picture key but the format switches, and a how text per 3D command", () => {
    expect(Object.keys(toolInfos()).filter((k) => !(k in ASM_TOOL_INFO) && !k.startsWith('sk-'))).toHaveLength(121);
    expect(
      Object.keys(tipImages())
        .filter((k) => !toolInfoOf(k))
        .sort(),
    ).toEqual(['sk-centerPoint', 'sk-centerline']);
    const noHow = ['derive', 'moveBody', 'workAxis', 'workPoint', 'ucs'];
    for (const k of ['extrude', 'hole', 'fillet', 'smFlange', 'smCut', 'sketch3d'])
      expect(toolInfos()[k].how, k).toBeTruthy();
    for (const k of [...noHow, 'line', 'smooth', 'trim']) expect(toolInfos()[k].how, k).toBeUndefined();
    expect(toolInfoOf('sk-smooth')?.what).toBe('Curvature-continuous (G2) join between a spline and another curve.');
  });

  it('the sketch Split tool tells only of sketches; the 3D Split keeps its whole text', () => {
    expect(toolInfoOf('sk-split')).toEqual({ what: 'Splits a curve where it crosses another.' });
    expect(toolInfoOf('split')).toEqual({
      what: '3D: cuts a body or faces in two with a plane. In a sketch: splits a curve where it crosses another.',
      how: 'Click the splitting plane, then the body.',
    });
    expect(toolInfoOf('sk-trim')).toBe(toolInfos().trim);
  });

  it('every button tool-tip key has its texts, but the kinds without a table row', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const tabs = ['model', 'surface', 'sheet', 'sketch', 'inspect'] as const;
    const keys = tabs
      .flatMap((t) => allButtons(ribbonPanels(t, S())).map((b) => b.img))
      .filter((k): k is string => !!k);
    expect([...new Set(keys.filter((k) => !toolInfoOf(k)))].sort()).toEqual(WITHOUT_TEXT);
  });

  it('every key of the picture table is the tool-tip key of a button, which shows its pictures', () => {
    const keys = new Set<string>();
    for (const sketching of [false, true]) {
      if (sketching) S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
      for (const t of EVERY_TAB) for (const b of allButtons(ribbonPanels(t, S()))) if (b.img) keys.add(b.img);
    }
    expect(Object.keys(tipImages()).filter((k) => !keys.has(k))).toEqual([]);
    expect(button('sketch', 'Project Geometry').img).toBe('project');
    expect(tipImages()[button('sketch', 'Project Geometry').img!]).toBe('ab');
  });

  it('lists a before picture only for before-and-after tools', () => {
    const files = tipPicturePaths();
    expect(files).toContain('tips/extrude-a.jpg');
    expect(files).toContain('tips/sk-line-b.jpg');
    expect(files).not.toContain('tips/sk-line-a.jpg');
    expect(files).toHaveLength(25 + 2 * 83);
  });
});

describe('panels and labels of every tab', () => {
  // the split buttons remember their variant for the whole run: start each case from the defaults
  beforeEach(() => {
    for (const [group, variants] of Object.entries(SPLIT_GROUPS))
      chooseSplitVariant(group as keyof typeof SPLIT_GROUPS, variants[0]);
  });
  const GEOMETRIC = [
    'Coincident',
    'Collinear',
    'Concentric',
    'Fix',
    'Parallel',
    'Perpendicular',
    'Horizontal',
    'Vertical',
    'Tangent',
    'Smooth (G2)',
    'Symmetric',
    'Equal',
    'Midpoint',
    'Show Constraints',
  ];
  const TABLE: [Parameters<typeof ribbonPanels>[0], [string, string[]][]][] = [
    [
      'model',
      [
        ['Sketch', ['Start 2D Sketch', 'Start 3D Sketch']],
        [
          'Create',
          ['Extrude', 'Revolve', 'Loft', 'Sweep', 'Coil', 'Pipe', 'Create Form', 'Rib', 'Emboss', 'Derive', 'Import'],
        ],
        [
          'Modify',
          [
            'Hole',
            'Fillet',
            'Chamfer',
            'Shell',
            'Draft',
            'Thread',
            'Split',
            'Combine',
            'Move Body',
            'Thicken/ Offset',
            'Delete Face',
          ],
        ],
        ['Work Features', ['Plane', 'Axis', 'Point', 'UCS']],
        ['Pattern', ['Rectangular', 'Circular', 'Sketch Driven', 'Mirror']],
        ['Convert', ['Convert to Sheet Metal']],
      ],
    ],
    [
      'surface',
      [
        ['Create', ['Extrude', 'Revolve', 'Sweep', 'Loft', 'Patch']],
        ['Modify', ['Stitch', 'Thicken']],
      ],
    ],
    [
      'sheet',
      [
        ['Sketch', ['Start 2D Sketch']],
        ['Create', ['Face', 'Contour Flange', 'Lofted Flange', 'Flange', 'Hem']],
        ['Modify', ['Cut', 'Corner Round', 'Corner Chamfer']],
        ['Flat Pattern', ['Flat Pattern', 'Export DXF']],
        ['Setup', ['Sheet Metal Defaults']],
        ['Exit', ['Finish Sheet Metal']],
      ],
    ],
    [
      'sketch',
      [
        [
          'Create',
          [
            'Line',
            'Center Point Circle',
            'Three Point Arc',
            'Two Point Rectangle',
            'Slot',
            'Spline',
            'Ellipse',
            'Point',
            'Fillet',
            'Text',
            'Project Geometry',
          ],
        ],
        ['Modify', ['Move', 'Copy', 'Rotate', 'Trim', 'Extend', 'Split', 'Scale', 'Stretch', 'Offset']],
        ['Pattern', ['Rectangular', 'Circular', 'Mirror']],
        ['Constrain', ['Dimension', 'Auto Constrain', 'Drive', 'Driven Dim.']],
        ['Geometric Constraints', GEOMETRIC],
        ['Format', ['Construction', 'Centerline', 'Center Point']],
        ['Inspect', ['Measure']],
        ['Exit', ['Finish Sketch']],
      ],
    ],
    [
      'inspect',
      [
        ['Measure', ['Measure']],
        ['Motion', ['Drive Constraint']],
        ['Physical', ['Properties']],
        ['Analysis', ['Zebra', 'Draft', 'Curvature', 'Section Analysis']],
      ],
    ],
    [
      'tools',
      [
        ['Material', ['Material']],
        ['Options', ['Application Options', 'Document Settings']],
      ],
    ],
    [
      'view',
      [
        ['Visibility', ['Origin Planes', 'Grid', 'Sketches', 'Work Features']],
        ['Theme', ['Dark Mode']],
        [
          'Appearance',
          [
            'Appearance',
            'Shaded',
            'Shaded + Hidden Edges',
            'Shaded + Visible Edges',
            'Wireframe',
            'Wireframe + Hidden Edges',
            'Wireframe + Visible Edges',
            'Orthographic',
            'Perspective',
          ],
        ],
        ['Layout', ['Multiple Views']],
        ['Navigate', ['Zoom All', 'Home View', 'Look At']],
      ],
    ],
    ['env', [['Begin', ['Render Studio', 'Sheet Metal', 'Drawing', 'Mesh / Scan']]]],
    [
      'studio',
      [
        ['Render', ['Render Image', 'Save Image', 'Realtime']],
        ['Scene', ['Studio', 'Soft Light', 'Dark Stage', 'Outdoor', 'Ground Plane', 'Appearance']],
        ['Exit', ['Finish Render Studio']],
      ],
    ],
    [
      'drawing',
      [
        ['Create', ['Base', 'Projected', 'Section', 'Flat Pattern View']],
        ['Annotate', ['Dimension', 'Text', 'Select / Move']],
        ['Sheet', ['New Sheet', 'Delete Selected', 'Update Views']],
        ['Output', ['Print', 'Export PDF', 'Export DXF', 'Export SVG']],
        ['Exit', ['Return to Model']],
      ],
    ],
    [
      'mesh',
      [
        ['Import', ['Import Mesh', 'Export STL']],
        [
          'Edit',
          [
            'Repair',
            'Reduce',
            'Smooth',
            'Fill Holes',
            'Flip Normals',
            'Delete',
            'Align to Origin',
            'Scale',
            'Plane Cut',
            'Mirror Copy',
          ],
        ],
        ['Create', ['Section to Sketch', 'Fit Plane', 'Fit Cylinder', 'Mesh to Solid']],
        ['Exit', ['Finish Mesh']],
      ],
    ],
  ];

  it.each(TABLE)('%s: panel titles and button labels in order', (tab, want) => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const got = ribbonPanels(tab, S()).map((p): [string, string[]] => [
      p.title,
      p.cols.flatMap((c) => (Array.isArray(c) ? c : [c])).map((b) => b.label),
    ]);
    expect(got).toEqual(want);
  });

  it('a panel column holds one large button or at most three small ones; the constraints are a grid of 7', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const columns = TABLE.flatMap(([tab]) => ribbonPanels(tab, S()).flatMap((p) => p.cols));
    expect(columns.filter((c) => Array.isArray(c) && (c.length < 1 || c.length > 3))).toEqual([]);
    expect(ribbonPanels('sketch', S()).find((p) => p.title === 'Geometric Constraints')?.grid).toBe(7);
  });

  it('the split buttons list their variants', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const menus = allButtons(ribbonPanels('sketch', S()))
      .filter((b) => b.menu)
      .map((b) => b.menu!.map((m) => m.label));
    expect(menus).toEqual([
      ['Center Point Circle', 'Tangent Circle', 'Ellipse'],
      ['Three Point Arc', 'Tangent Arc', 'Center Point Arc'],
      ['Two Point Rectangle', 'Three Point Rectangle', 'Two Point Center Rectangle'],
      ['Fillet', 'Chamfer'],
    ]);
  });

  it('shows the shortcut of each button that has one', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const keys = TABLE.map(([tab]) => [
      tab,
      allButtons(ribbonPanels(tab, S()))
        .filter((b) => b.key)
        .map((b) => `${b.label}=${b.key}`),
    ]);
    expect(Object.fromEntries(keys)).toEqual({
      model: ['Start 2D Sketch=S', 'Extrude=E', 'Revolve=R', 'Hole=H', 'Fillet=F', 'Chamfer=C'],
      surface: [],
      sheet: ['Start 2D Sketch=S'],
      sketch: [
        'Line=L',
        'Center Point Circle=C',
        'Three Point Arc=A',
        'Two Point Rectangle=R',
        'Point=P',
        'Text=T',
        'Move=M',
        'Trim=X',
        'Offset=O',
        'Dimension=D',
      ],
      inspect: ['Measure=M'],
      tools: [],
      view: [
        'Shaded=Ctrl+4',
        'Shaded + Hidden Edges=Ctrl+5',
        'Shaded + Visible Edges=Ctrl+6',
        'Wireframe=Ctrl+7',
        'Wireframe + Hidden Edges=Ctrl+8',
        'Wireframe + Visible Edges=Ctrl+9',
        'Home View=F6',
      ],
      env: [],
      studio: ['Finish Render Studio=Esc'],
      drawing: ['Return to Model=Esc'],
      mesh: [],
    });
  });
});
