// The global keys against a real part store: which key does what in which state, and what it leaves alone.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { extrude, resetStore, resultWith, sketchFeature } from '../model/store/storeFixture';
import type { Sketch3dFeature } from '../model/types';
import { handleGlobalKey } from './keys';
import { removeSketch3dPoint } from './partModeller/keys';
import { drawingEnvironment } from '../drawing/environment';
import { assemblyEnvironment } from '../assembly/environment';
import { registerEnvironment, type Environment, type KeyLike } from '../environments/registry';
import { withShellEnvironments } from './environmentFixture';

withShellEnvironments();

const S = () => useStore.getState();
const store = { get: S, set: (p: object) => useStore.setState(p) };

/** Environments the test registered, taken away after it. */
let registered: (() => void)[] = [];
afterEach(() => {
  registered.forEach((off) => off());
  registered = [];
});

/** Presses a key with these environments registered (each replacing an earlier one of its id). */
const press = (key: string, mods: Partial<KeyLike> = {}, envs: Environment[] = [], inField = false) => {
  registered.push(...envs.map((env) => registerEnvironment(env)));
  return handleGlobalKey({ key, ctrlKey: false, metaKey: false, shiftKey: false, ...mods }, inField, store);
};

/** A part with a sketch and an extrusion, rebuilt into one body. */
function part(): void {
  S().commit([sketchFeature('s1'), extrude('e1', 's1')]);
  S().setResult(resultWith(1, [{ id: 's1' }, { id: 'e1' }]), false);
}

beforeEach(resetStore);

describe('visual styles', () => {
  it.each([
    ['4', 'shaded', 'Shaded'],
    ['5', 'shadedHidden', 'Shaded with Hidden Edges'],
    ['7', 'wireframe', 'Wireframe'],
    ['9', 'wireVisible', 'Wireframe with Visible Edges Only'],
  ])('Ctrl+%s sets %s and toasts its label', (key, style, label) => {
    expect(press(key, { ctrlKey: true })).toBe(true);
    expect(S().view.style).toBe(style);
    expect(S().message?.text).toBe(label);
  });

  it('Cmd+7 and Ctrl+3 leave the style alone', () => {
    const before = S().view.style;
    expect(press('7', { metaKey: true })).toBe(false);
    expect(press('3', { ctrlKey: true })).toBe(false);
    expect(S().view.style).toBe(before);
  });
});

describe('single keys outside sketches', () => {
  it.each([
    ['e', 'extrude'],
    ['r', 'revolve'],
    ['f', 'fillet'],
    ['c', 'chamfer'],
    ['h', 'hole'],
  ])('%s starts %s on a part with a body', (key, kind) => {
    part();
    press(key);
    expect(S().command?.kind).toBe(kind);
  });

  it('E while a command runs does nothing', () => {
    part();
    press('f');
    const running = S().command;
    expect(press('e')).toBe(false);
    expect(S().command).toBe(running);
  });

  it('S starts the sketch-plane pick and M starts Measure', () => {
    press('s');
    expect(S().pickingSketchPlane).toBe(true);
    press('Escape');
    expect(S().pickingSketchPlane).toBe(false);
    press('m');
    expect(S().measure).toEqual({ pts: [] });
    press('Escape');
    expect(S().measure).toBeNull();
  });

  it('keys typed into a field are left alone', () => {
    part();
    expect(press('e', {}, [], true)).toBe(false);
    expect(S().command).toBeNull();
  });

  it('F6 asks for the isometric view', () => {
    press('F6');
    expect(S().viewRequest?.name).toBe('iso');
  });
});

describe('Enter, Escape and Delete', () => {
  it('Enter confirms and Escape cancels a running command', () => {
    part();
    press('f');
    press('Escape');
    expect(S().command).toBeNull();
    expect(S().features).toHaveLength(2);
  });

  it('Escape inside a sketch shows the hint and stays in the sketch', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    press('Escape');
    expect(S().mode).toBe('sketch');
    expect(S().message?.text).toBe('Click Finish Sketch to leave the sketch');
  });

  it('Escape lets the sketch editor take it first', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const sketchKey = vi.fn(() => true);
    press('Escape', {}, [{ id: 'sketch', keys: sketchKey }]);
    expect(sketchKey).toHaveBeenCalledOnce();
    expect(S().message).toBeNull();
  });

  it('Escape in the render environment returns to model; otherwise it clears the selections', () => {
    S().setEnv('render');
    press('Escape');
    expect(S().env).toBe('model');
    part();
    S().selectFeature('e1');
    S().select({ kind: 'face', body: 0, index: 1 }, false);
    press('Escape');
    expect(S().featureSel).toBeNull();
    expect(S().selection).toEqual([]);
  });

  it('Delete removes the feature selected in the browser, and Ctrl+Z brings it back', () => {
    part();
    S().selectFeature('e1');
    expect(press('Delete')).toBe(true);
    expect(S().features.map((f) => f.id)).toEqual(['s1']);
    expect(S().message?.text).toBe('Deleted e1  ·  Ctrl+Z brings it back');
    press('z', { ctrlKey: true });
    expect(S().features.map((f) => f.id)).toEqual(['s1', 'e1']);
    press('z', { ctrlKey: true, shiftKey: true });
    expect(S().features.map((f) => f.id)).toEqual(['s1']);
  });
});

describe('inside a sketch', () => {
  beforeEach(() => S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }));

  it.each([
    ['l', 'line'],
    ['r', 'rect'],
    ['c', 'circle'],
    ['a', 'arc'],
    ['p', 'point'],
    ['d', 'dimension'],
    ['x', 'trim'],
    ['o', 'offset'],
    ['m', 'move'],
    ['t', 'text'],
  ])('%s chooses the %s tool', (key, tool) => {
    S().setSketchTool('select');
    press(key);
    expect(S().sketchTool).toBe(tool);
    expect(S().command).toBeNull();
  });

  it.each([
    ['F8', 'ortho', 'Ortho'],
    ['F9', 'grid', 'Grid snap'],
  ] as const)('%s toggles %s snapping with a toast', (key, which, label) => {
    const was = S().options.snap[which];
    press(key);
    expect(S().options.snap[which]).toBe(!was);
    expect(S().message?.text).toBe(`${label} ${was ? 'off' : 'on'}`);
    press(key);
    expect(S().options.snap[which]).toBe(was);
  });

  it('E starts no command in a sketch', () => {
    press('e');
    expect(S().command).toBeNull();
  });
});

describe('file keys', () => {
  it('Ctrl+S, Shift+Ctrl+S, Ctrl+O and Ctrl+N reach the file operations', () => {
    const files = { newDocument: vi.fn(), open: vi.fn(), save: vi.fn(), saveAs: vi.fn() };
    const env: Environment = {
      id: 'files',
      commands: {
        'file.new': files.newDocument,
        'file.open': files.open,
        'file.save': files.save,
        'file.saveAs': files.saveAs,
      },
    };
    press('s', { ctrlKey: true }, [env]);
    press('S', { ctrlKey: true, shiftKey: true }, [env]);
    press('o', { metaKey: true }, [env]);
    press('n', { ctrlKey: true }, [env]);
    expect([files.save, files.saveAs, files.open, files.newDocument].map((f) => f.mock.calls.length)).toEqual([
      1, 1, 1, 1,
    ]);
  });

  it('without file operations Ctrl+S says so, and other Ctrl keys are left to the page', () => {
    expect(press('s', { ctrlKey: true })).toBe(true);
    expect(S().message?.text).toBe('Save is not available in this version yet');
    expect(press('c', { ctrlKey: true })).toBe(false);
    expect(press('a', { ctrlKey: true })).toBe(false);
  });
});

describe('drawing environment', () => {
  it('Ctrl+Z undoes the drawing, never a model feature; Escape leaves when no tool runs', () => {
    part();
    const drawing = {
      undo: vi.fn(),
      redo: vi.fn(),
      canUndo: () => true,
      canRedo: () => false,
      endTool: vi.fn(() => false),
      deleteSelected: vi.fn(),
    };
    // the drawing ends a running tool on Escape and Enter and deletes its selection on Delete
    const env: Environment = drawingEnvironment({
      history: drawing,
      keys: (e) => {
        if (e.key === 'Escape' || e.key === 'Enter') return drawing.endTool();
        if (e.key !== 'Delete') return false;
        drawing.deleteSelected();
        return true;
      },
    });
    S().setEnv('drawing');
    press('z', { ctrlKey: true }, [env]);
    expect(drawing.undo).toHaveBeenCalledOnce();
    expect(S().features).toHaveLength(2);
    press('e', {}, [env]);
    expect(S().command).toBeNull();
    press('Escape', {}, [env]);
    expect(S().env).toBe('model');
  });
});

describe('3D sketch points', () => {
  const sk: Sketch3dFeature = {
    id: 'k',
    name: 'k',
    type: 'sketch3d',
    points: [
      [0, 0, 0],
      [1, 0, 0],
      [1, 1, 0],
      [1, 1, 1],
    ],
    constraints: [
      { id: 'f0', kind: 'fix', a: 0 },
      { id: 'f1', kind: 'fix', a: 1 },
      { id: 'f3', kind: 'fix', a: 3 },
      { id: 'x0', kind: 'axisX', a: 0 },
      { id: 'y1', kind: 'axisY', a: 1 },
      { id: 'z2', kind: 'axisZ', a: 2 },
      { id: 'p02', kind: 'perpendicular', a: 0, b: 2 },
    ],
  };

  it('deleting point 2 of four drops the constraints on segments 1 and 2 and renumbers the rest', () => {
    const out = removeSketch3dPoint(sk, 1);
    expect(out.points).toEqual([
      [0, 0, 0],
      [1, 1, 0],
      [1, 1, 1],
    ]);
    expect(out.constraints).toEqual([
      { id: 'f0', kind: 'fix', a: 0 },
      { id: 'f3', kind: 'fix', a: 2 },
      { id: 'z2', kind: 'axisZ', a: 1 },
    ]);
  });

  it('Delete removes the held point of a running 3D sketch command with a toast', () => {
    useStore.setState({ command: { kind: 'sketch3d', draft: sk, pick: 'edit3d', sel: 3 } });
    press('Delete');
    const draft = S().command!.draft as Sketch3dFeature;
    expect(draft.points).toHaveLength(3);
    expect(S().command!.sel).toBeUndefined();
    expect(S().message?.text).toBe('Point P4 deleted  ·  Ctrl+Z brings it back');
    press('z', { ctrlKey: true });
    expect((S().command!.draft as Sketch3dFeature).points).toHaveLength(4);
  });
});

describe('the order of the rules', () => {
  it('Enter confirms a running command: refused while it misses a pick, committed once it has one', () => {
    part();
    S().startCommand('stitch');
    expect(press('Enter')).toBe(true);
    expect(S().command?.kind).toBe('stitch');
    expect(S().message).toEqual({ text: 'Click at least two surface bodies', level: 'error' });
    S().updateDraft({ bodies: [0, 1] } as never);
    press('Enter');
    expect(S().command).toBeNull();
    expect(S().features.map((f) => f.type)).toEqual(['sketch', 'extrude', 'stitch']);
  });

  it('Enter in a sketch goes to the sketch editor first', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const sketchKey = vi.fn((e: KeyLike) => e.key === 'Enter');
    expect(press('Enter', {}, [{ id: 'sketch', keys: sketchKey }])).toBe(true);
    expect(sketchKey).toHaveBeenCalledOnce();
  });

  it.each([
    [
      'Measure ends before the render environment is left',
      () => {
        S().setEnv('render');
        S().startMeasure();
      },
      () => [S().measure, S().env],
      [null, 'render'],
    ],
    [
      'the render environment is left before a command is cancelled',
      () => {
        part();
        S().startCommand('fillet');
        S().setEnv('render');
      },
      () => [S().env],
      ['model'],
    ],
    [
      'a running command is cancelled before the selection is cleared',
      () => {
        part();
        S().selectFeature('e1');
        S().startCommand('fillet');
      },
      () => [S().command, S().featureSel != null],
      [null, true],
    ],
    [
      'the sketch-plane pick is cancelled',
      () => S().beginSketchPlanePick(),
      () => [S().pickingSketchPlane, S().mode],
      [false, 'model'],
    ],
  ] as const)('Escape: %s', (_name, arrange, read, want) => {
    arrange();
    expect(press('Escape')).toBe(true);
    expect(read()).toEqual(want);
  });

  it.each([
    ['Ctrl+E', 'e', { ctrlKey: true }],
    ['Cmd+E', 'e', { metaKey: true }],
    ['Ctrl+M', 'm', { ctrlKey: true }],
  ])('%s is left to the page and starts nothing', (_name, key, mods) => {
    part();
    expect(press(key, mods)).toBe(false);
    expect([S().command, S().measure]).toEqual([null, null]);
  });

  it('Ctrl+Y redoes on the part store', () => {
    part();
    S().selectFeature('e1');
    press('Delete');
    press('z', { ctrlKey: true });
    expect(S().features).toHaveLength(2);
    press('y', { ctrlKey: true });
    expect(S().features).toHaveLength(1);
  });

  it('Delete with a running command leaves the selected feature alone', () => {
    part();
    S().selectFeature('e1');
    S().startCommand('fillet');
    expect(press('Delete')).toBe(false);
    expect(S().features).toHaveLength(2);
  });

  it('the assembly handler takes a key before every other rule', () => {
    part();
    const assemblyKey = vi.fn(() => true);
    expect(press('e', {}, [assemblyEnvironment({ keys: assemblyKey })])).toBe(true);
    expect(S().command).toBeNull();
  });
});
