// Ribbon tabs per environment, the tab that follows the state, split-button memory and button actions.
import { beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { extrude, resetStore, resultWith, sketchFeature } from '../model/store/storeFixture';
import type { Env } from '../model/store';
import { allButtons, ribbonPanels, startHem, type Btn } from './ribbonPanels';
import { chooseSplitVariant, followTab, isContextual, splitVariant, TAB_LABEL, visibleTabs, type TabState } from './ribbonTabs';
import { TIP_IMAGES, tipPictureFiles } from './tipImages';
import { TOOL_INFO, toolInfoOf } from './toolInfo';
import { hasIcon } from './Icons';
import { FEATURE_ICON } from './featureTree';

const S = () => useStore.getState();
const st = (env: Env, extra: Partial<TabState> = {}): TabState => ({ env, sketching: false, assemblyTop: false, inPlace: false, ...extra });
const labels = (t: TabState) => visibleTabs(t).map((x) => TAB_LABEL[x]);
const button = (tab: Parameters<typeof ribbonPanels>[0], label: string): Btn => {
  const b = allButtons(ribbonPanels(tab, S())).find((x) => x.label === label);
  if (!b) throw new Error(`no button ${label} on ${tab}`);
  return b;
};

beforeEach(resetStore);

describe('tabs per environment', () => {
  it.each([
    ['model', st('model'), ['3D Model', 'Sketch', 'Surface', 'Inspect', 'Tools', 'View', 'Environments']],
    ['sheet', st('sheet'), ['3D Model', 'Sheet Metal', 'Sketch', 'Surface', 'Inspect', 'Tools', 'View', 'Environments']],
    ['render', st('render'), ['3D Model', 'Sketch', 'Surface', 'Inspect', 'Tools', 'View', 'Environments', 'Render']],
    ['mesh', st('mesh'), ['3D Model', 'Sketch', 'Surface', 'Inspect', 'Tools', 'View', 'Environments', 'Mesh']],
    ['drawing', st('drawing'), ['Place Views']],
    ['form', st('form'), ['Form', 'Inspect', 'View']],
    ['assembly top level', st('model', { assemblyTop: true }), ['Assemble', 'View']],
    ['assembly top level rendering', st('render', { assemblyTop: true }), ['Assemble', 'View', 'Render']],
    ['assembly drawing', st('drawing', { assemblyTop: true }), ['Place Views']],
    ['component in place', st('model', { inPlace: true }), ['Component', '3D Model', 'Sketch', 'Surface', 'Inspect', 'Tools', 'View', 'Environments']],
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
    ['editing a component in place', st('model', { assemblyTop: true }), st('model', { inPlace: true }), 'assemble', 'model'],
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
    const rect = allButtons(ribbonPanels('sketch', S())).find((b) => b.menu?.some((m) => m.label === 'Three Point Rectangle'))!;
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

describe('icons of the buttons and features', () => {
  it('every ribbon button and every feature kind names an icon that exists', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const tabs = ['model', 'surface', 'sheet', 'sketch', 'inspect', 'tools', 'view', 'env', 'studio', 'drawing', 'mesh'] as const;
    const icons = tabs.flatMap((t) => allButtons(ribbonPanels(t, S())).map((b) => `${t}/${b.label}: ${b.icon}`));
    expect(icons.filter((i) => !hasIcon(i.split(': ')[1]))).toEqual([]);
    expect(Object.entries(FEATURE_ICON).filter(([, icon]) => !hasIcon(icon))).toEqual([]);
  });
});

describe('tool-tip tables', () => {
  // centre lines and centre points are format switches: their cards show a picture but no texts
  const WITHOUT_TEXT = ['patch', 'sk-centerPoint', 'sk-centerline', 'stitch'];

  it('has 79 tool texts, a text for every picture key but the format switches, and a how text per 3D command', () => {
    expect(Object.keys(TOOL_INFO)).toHaveLength(79);
    expect(Object.keys(TIP_IMAGES).filter((k) => !toolInfoOf(k)).sort()).toEqual(['sk-centerPoint', 'sk-centerline']);
    const noHow = ['derive', 'moveBody', 'workAxis', 'workPoint', 'ucs'];
    for (const k of ['extrude', 'hole', 'fillet', 'smFlange', 'smCut', 'sketch3d']) expect(TOOL_INFO[k].how, k).toBeTruthy();
    for (const k of [...noHow, 'line', 'smooth', 'trim']) expect(TOOL_INFO[k].how, k).toBeUndefined();
    expect(toolInfoOf('sk-smooth')?.what).toBe('Curvature-continuous (G2) join between a spline and another curve.');
  });

  it('every button tool-tip key has its texts, but the kinds without a table row', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const tabs = ['model', 'surface', 'sheet', 'sketch', 'inspect'] as const;
    const keys = tabs.flatMap((t) => allButtons(ribbonPanels(t, S())).map((b) => b.img)).filter((k): k is string => !!k);
    expect([...new Set(keys.filter((k) => !toolInfoOf(k)))].sort()).toEqual(WITHOUT_TEXT);
  });

  it('lists a before picture only for before-and-after tools', () => {
    const files = tipPictureFiles();
    expect(files).toContain('tips/extrude-a.jpg');
    expect(files).toContain('tips/sk-line-b.jpg');
    expect(files).not.toContain('tips/sk-line-a.jpg');
    expect(files).toHaveLength(14 + 2 * 63);
  });
});
