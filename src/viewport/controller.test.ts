// @vitest-environment jsdom
// The viewport's pointer hand-off to the assembly viewport, the form view and the sketch editor, and its
// wiring of the mesh store's scans, driven through a scene that records what it is asked.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ViewportController } from './controller';
import type { Scene } from './Scene';
import type { ScanMesh } from './scans';
import { environment, registerEnvironment, type ViewPointer } from '../environments/registry';
import { assemblyEnvironment } from '../assembly/environment';
import { formEnvironment } from '../form/environment';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { useMesh, type MeshEntry } from '../mesh/store';
import type { SketchEditor } from './sketch/SketchEditor';

interface FakeScene {
  host: HTMLDivElement;
  controls: { enabled: boolean; zoomSpeed: number };
  capture: ReturnType<typeof vi.fn>;
  pick: ReturnType<typeof vi.fn>;
  pickMesh: ReturnType<typeof vi.fn>;
  drawn: ScanMesh[][];
}

/** A scene whose every other method does nothing and finds nothing. */
function fakeScene(): FakeScene & { scene: Scene } {
  const host = document.createElement('div');
  const capture = vi.fn();
  host.setPointerCapture = capture;
  const own: FakeScene & Record<string, unknown> = {
    host,
    controls: { enabled: true, zoomSpeed: 1 },
    capture,
    pick: vi.fn(() => null),
    pickMesh: vi.fn(() => null),
    drawn: [],
    rendererInfo: 'fake',
  };
  const idle = (part: Record<string, unknown>) =>
    new Proxy(part, {
      get: (t, k: string) => (k in t ? t[k] : () => null),
    });
  const parts = {
    camera: idle({ controls: own.controls }),
    picker: idle({ pickMesh: own.pickMesh }),
    overlays: idle({ setMeshes: (list: ScanMesh[]) => own.drawn.push(list) }),
    bodies: idle({}),
    studioSlot: idle({}),
  };
  const scene = idle({ ...own, ...parts }) as unknown as Scene;
  return { ...own, scene };
}

type Kind = 'pointerdown' | 'pointermove' | 'pointerup' | 'dblclick' | 'pointerleave';
function fire(host: HTMLElement, type: Kind, init: MouseEventInit = {}): MouseEvent {
  const e = new MouseEvent(type, { bubbles: true, clientX: 100, clientY: 80, ...init });
  Object.defineProperty(e, 'pointerId', { value: 7 });
  host.dispatchEvent(e);
  return e;
}

/** A left click: press and release at the same point. */
function click(host: HTMLElement, init: MouseEventInit = {}): void {
  fire(host, 'pointerdown', { button: 0, ...init });
  fire(host, 'pointerup', { button: 0, ...init });
}

const meshAtStart = useMesh.getState();
let log: string[];
let f: ReturnType<typeof fakeScene>;
let ctl: ViewportController;
const untake: (() => void)[] = [];

/** An assembly open at its top level whose viewport takes the pointer first. */
function assembly(consumes: Partial<Record<'down' | 'move' | 'up' | 'dbl', boolean>> = {}): ViewPointer {
  const h: ViewPointer = {
    early: true,
    down: () => (log.push('asm.down'), !!consumes.down),
    move: () => (log.push('asm.move'), !!consumes.move),
    up: () => (log.push('asm.up'), !!consumes.up),
    dbl: () => (log.push('asm.dbl'), !!consumes.dbl),
    leave: () => void log.push('asm.leave'),
  };
  untake.push(registerEnvironment(assemblyEnvironment({ state: { top: true, inPlace: false }, pointer: h })));
  return h;
}

/** The form environment's view, asked while that environment is open. */
function form(uses = false): ViewPointer {
  const h: ViewPointer = {
    down: () => (log.push('form.down'), uses),
    move: () => (log.push('form.move'), false),
    up: () => (log.push('form.up'), false),
    dbl: () => (log.push('form.dbl'), false),
  };
  untake.push(registerEnvironment(formEnvironment({ pointer: h })));
  return h;
}

/** An open sketch's editor that records what it is handed. */
function openSketch(consumes = false): void {
  useStore.setState({ mode: 'sketch', sketchTool: 'select' });
  ctl.editor = {
    feature: { id: null },
    onDown: () => (log.push('sketch.down'), consumes),
    onMove: () => log.push('sketch.move'),
    onUp: () => log.push('sketch.up'),
    onDouble: () => log.push('sketch.dbl'),
    refresh: () => {},
    dispose: () => {},
  } as unknown as SketchEditor;
}

beforeEach(() => {
  resetStore();
  useMesh.setState(meshAtStart, true);
  log = [];
  f = fakeScene();
  ctl = new ViewportController(f.scene, () => false);
});

afterEach(() => {
  ctl.dispose();
  while (untake.length) untake.pop()!();
});

describe('pointer hand-off', () => {
  it.each<[Kind, string]>([
    ['pointerdown', 'asm.down'],
    ['pointermove', 'asm.move'],
    ['pointerup', 'asm.up'],
    ['dblclick', 'asm.dbl'],
  ])('an assembly that consumes %s keeps it from the form view and the sketch editor', (type, only) => {
    useStore.setState({ env: 'form' });
    assembly({ down: true, move: true, up: true, dbl: true });
    form(true);
    openSketch(true);
    fire(f.host, type, { button: 0 });
    expect(log).toEqual([only]);
    expect(f.pick).not.toHaveBeenCalled();
  });

  it.each<[Kind, string[]]>([
    ['pointerdown', ['asm.down', 'form.down', 'sketch.down']],
    ['pointermove', ['asm.move', 'form.move', 'sketch.move']],
    ['dblclick', ['asm.dbl', 'sketch.dbl', 'form.dbl']],
  ])('%s passes the assembly, then the form view, then the sketch editor', (type, order) => {
    useStore.setState({ env: 'form' });
    assembly();
    form(false);
    openSketch(false);
    fire(f.host, type, { button: 0 });
    expect(log).toEqual(order);
  });

  it('a press the form view uses suspends navigation, captures the pointer and keeps the sketch editor out', () => {
    useStore.setState({ env: 'form' });
    form(true);
    openSketch(true);
    fire(f.host, 'pointerdown', { button: 0 });
    expect(f.controls.enabled).toBe(false);
    expect(f.capture).toHaveBeenCalledWith(7);
    fire(f.host, 'pointerup', { button: 0 });
    expect(log).toEqual(['form.down', 'form.up']);
    expect(f.controls.enabled).toBe(true);
  });

  it.each<[string, MouseEventInit, Partial<ReturnType<typeof useStore.getState>>]>([
    ['a right press', { button: 2 }, { env: 'form' }],
    ['a press in a navigation mode', { button: 0 }, { env: 'form', navMode: 'pan' }],
    ['a press outside the form environment', { button: 0 }, { env: 'model' }],
  ])('%s never reaches the form view', (_, init, state) => {
    useStore.setState(state);
    form(true);
    fire(f.host, 'pointerdown', init);
    expect(log).toEqual([]);
    expect(f.controls.enabled).toBe(true);
    expect(f.capture).not.toHaveBeenCalled();
  });

  it('a press the form view leaves goes on to the model pick, and the release still reaches it', () => {
    useStore.setState({ env: 'form' });
    form(false);
    click(f.host);
    expect(log).toEqual(['form.down', 'form.up']);
    expect(f.controls.enabled).toBe(true);
    expect(f.pick).toHaveBeenCalledTimes(1);
  });

  it('a release the assembly consumes gives navigation back', () => {
    useStore.setState({ env: 'form' });
    form(true);
    fire(f.host, 'pointerdown', { button: 0 });
    expect(f.controls.enabled).toBe(false);
    assembly({ up: true });
    fire(f.host, 'pointerup', { button: 0 });
    expect(f.controls.enabled).toBe(true);
    expect(log).toEqual(['form.down', 'asm.up']);
  });

  it('a press the assembly consumed is no click for the model', () => {
    assembly({ down: true });
    click(f.host);
    expect(log).toEqual(['asm.down', 'asm.up']);
    expect(f.pick).not.toHaveBeenCalled();
  });

  it('the pointer leaving the view tells the assembly', () => {
    assembly();
    fire(f.host, 'pointerleave');
    expect(log).toEqual(['asm.leave']);
  });

  it('taking a handler back leaves a newer registration in place', () => {
    const first = assembly();
    const takeBack = untake[untake.length - 1];
    const second = assembly();
    takeBack();
    expect(environment('assembly')?.pointer).toBe(second);
    expect(environment('assembly')?.pointer).not.toBe(first);
    untake.pop()!();
    expect(environment('assembly')?.pointer ?? null).toBeNull();
  });
});

describe('scan meshes', () => {
  const entry = (id: string): MeshEntry => ({
    id,
    name: id,
    visible: true,
    mesh: { positions: new Float32Array(9), indices: new Uint32Array([0, 1, 2]) },
  });
  const lastDrawn = () => f.drawn[f.drawn.length - 1].map((m) => [m.id, m.selected]);

  it('draws every mesh of the store, selected only in the mesh environment', () => {
    useMesh.setState({ meshes: [entry('m1'), entry('m2')], selected: 'm2' });
    expect(lastDrawn()).toEqual([
      ['m1', false],
      ['m2', false],
    ]);
    useStore.setState({ env: 'mesh' });
    expect(lastDrawn()).toEqual([
      ['m1', false],
      ['m2', true],
    ]);
    useMesh.setState({ selected: 'm1' });
    expect(lastDrawn()).toEqual([
      ['m1', true],
      ['m2', false],
    ]);
  });

  it('a click in the mesh environment selects the scan under the cursor, or none', () => {
    useStore.setState({ env: 'mesh' });
    useMesh.setState({ meshes: [entry('m1'), entry('m2')], selected: 'm1' });
    f.pickMesh.mockReturnValueOnce({ id: 'm2', tri: 0, point: [0, 0, 0] });
    click(f.host, { clientX: 30, clientY: 40 });
    expect(f.pickMesh).toHaveBeenCalledWith(30, 40);
    expect(useMesh.getState().selected).toBe('m2');
    click(f.host);
    expect(useMesh.getState().selected).toBeNull();
    // the scan's click is not also a pick of the model
    expect(f.pick).not.toHaveBeenCalled();
  });

  it('an Alt click or another button leaves the selection alone', () => {
    useStore.setState({ env: 'mesh' });
    useMesh.setState({ meshes: [entry('m1')], selected: 'm1' });
    click(f.host, { altKey: true });
    fire(f.host, 'pointerdown', { button: 1 });
    fire(f.host, 'pointerup', { button: 1 });
    expect(f.pickMesh).not.toHaveBeenCalled();
    expect(useMesh.getState().selected).toBe('m1');
  });

  it('a waiting fit takes the clicked triangle from any environment', () => {
    const fitAt = vi.fn();
    useMesh.setState({ meshes: [entry('m1')], fit: 'plane', ...({ fitAt } as object) });
    f.pickMesh.mockReturnValueOnce({ id: 'm1', tri: 5, point: [0, 0, 0] });
    click(f.host);
    expect(fitAt).toHaveBeenCalledWith('m1', 5);
    expect(useMesh.getState().selected).toBeNull();
    expect(f.pick).not.toHaveBeenCalled();
  });

  it('a waiting fit clicked beside the scan says where to click', () => {
    const fitAt = vi.fn();
    useMesh.setState({ meshes: [entry('m1')], fit: 'cylinder', ...({ fitAt } as object) });
    click(f.host);
    expect(fitAt).not.toHaveBeenCalled();
    expect(useStore.getState().message).toEqual({ text: 'Click on the scan mesh', level: 'error' });
  });

  it('outside the mesh environment with no fit waiting a click picks the model', () => {
    useMesh.setState({ meshes: [entry('m1')] });
    click(f.host);
    expect(f.pickMesh).not.toHaveBeenCalled();
    expect(f.pick).toHaveBeenCalledTimes(1);
  });
});

describe('hover highlight', () => {
  it('a hovered edge stayed lit after a rebuild that changed the meshes (on another edge of the new ones)', async () => {
    const lit: unknown[] = [];
    (f.scene.bodies as unknown as Record<string, unknown>).highlight = (_: unknown, hov: unknown) => lit.push(hov);
    f.pick.mockReturnValue({ kind: 'edge', body: 0, index: 3, point: [0, 0, 0] });
    fire(f.host, 'pointermove', { buttons: 0 });
    // the hover is lit on the next frame: a frame asked for after it runs after it
    await new Promise((r) => requestAnimationFrame(r));
    expect(lit.at(-1)).toEqual({ kind: 'edge', body: 0, index: 3 });
    useStore.setState({ meshes: [] });
    expect(lit.at(-1)).toBeNull();
  });
});
