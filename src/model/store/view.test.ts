import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from './index';
import { customBackground, loadOptions, loadView, OPTIONS_KEY, VIEW_KEY } from './view';
import { resetStore, resultWith, sketchFeature } from './storeFixture';
import type { Sel } from './state';

const S = () => useStore.getState();

/** A local storage that keeps its entries in a map, or throws on every call. */
function fakeStorage(entries: Record<string, string> = {}, broken = false) {
  const map = new Map(Object.entries(entries));
  const fail = () => {
    throw new Error('storage unavailable');
  };
  return {
    map,
    getItem: (k: string) => (broken ? fail() : (map.get(k) ?? null)),
    setItem: (k: string, v: string) => (broken ? fail() : void map.set(k, v)),
  };
}

beforeEach(resetStore);
afterEach(() => vi.unstubAllGlobals());

describe('selection', () => {
  const faceA: Sel = { kind: 'face', body: 0, index: 1, point: [0, 0, 0] };
  const faceB: Sel = { kind: 'face', body: 0, index: 2 };
  const sameAsA: Sel = { ...faceA, point: [9, 9, 9] };

  it.each([
    ['alone on the only selected pick clears it', [faceA], sameAsA, false, []],
    ['alone on a pick among others makes it the only one', [faceA, faceB], faceA, false, [faceA]],
    ['alone on another pick replaces the selection', [faceA], faceB, false, [faceB]],
    ['remove on an unselected pick changes nothing', [faceA], faceB, 'remove', [faceA]],
    ['remove on a selected pick deselects it', [faceA, faceB], faceB, 'remove', [faceA]],
    ['add does not add twice', [faceA], sameAsA, 'add', [faceA]],
    ['toggle adds an unselected pick', [faceA], faceB, true, [faceA, faceB]],
    ['toggle removes a selected pick', [faceA, faceB], faceA, true, [faceB]],
  ] as [string, Sel[], Sel, boolean | 'add' | 'remove', Sel[]][])('%s', (_n, before, sel, additive, after) => {
    useStore.setState({ selection: before });
    S().select(sel, additive);
    expect(S().selection).toEqual(after);
  });
});

describe('environments and Measure', () => {
  it('returns to model when the active environment is asked for again, closing the flat pattern', () => {
    S().setEnv('sheet');
    useStore.setState({ showFlat: true });
    S().setEnv('sheet');
    expect(S()).toMatchObject({ env: 'model', showFlat: false });
  });

  it('finishes an open sketch and drops the command on the way to another environment', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    S().setEnv('render');
    expect(S()).toMatchObject({ env: 'render', mode: 'model', command: null });
  });

  it('keeps a command when switching to sheet metal', () => {
    useStore.setState({ result: resultWith(1) });
    S().commit([sketchFeature('s1')]);
    S().startCommand('extrude');
    S().setEnv('sheet');
    expect(S().command).not.toBeNull();
  });

  it('starts a new measurement with the third point', () => {
    S().startMeasure();
    S().addMeasurePoint([0, 0, 0], 'a');
    S().addMeasurePoint([1, 0, 0], 'b', [0, 0, 1]);
    expect(S().measure!.pts).toHaveLength(2);
    S().addMeasurePoint([2, 0, 0], 'c');
    expect(S().measure).toEqual({ pts: [{ p: [2, 0, 0], label: 'c' }] });
  });

  it('toggles the measure tool inside a sketch', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    S().startMeasure();
    expect(S().sketchTool).toBe('measure');
    S().startMeasure();
    expect(S().sketchTool).toBe('select');
    expect(S().measure).toBeNull();
  });
});

describe('view settings and options in local storage', () => {
  it('loads a stored view with an unknown style as the default style, keeping its other fields', () => {
    vi.stubGlobal(
      'localStorage',
      fakeStorage({ [VIEW_KEY]: JSON.stringify({ style: 'toon', grid: false, quad: true }) }),
    );
    expect(loadView()).toEqual({ style: 'shadedEdges', perspective: false, grid: false, quad: true });
  });

  it('merges stored snap flags field by field over the defaults', () => {
    vi.stubGlobal(
      'localStorage',
      fakeStorage({ [OPTIONS_KEY]: JSON.stringify({ theme: 'light', snap: { mid: false } }) }),
    );
    const o = loadOptions();
    expect(o.theme).toBe('light');
    expect(o.snap).toEqual({
      endpoint: true,
      mid: false,
      int: true,
      quad: true,
      align: true,
      grid: false,
      ortho: false,
    });
    expect(o.zoomSpeed).toBe(1);
  });

  it.each([
    ['text that is not JSON', fakeStorage({ [VIEW_KEY]: '{style', [OPTIONS_KEY]: 'nope' })],
    ['a storage that throws', fakeStorage({}, true)],
  ])('gives the defaults for %s', (_n, storage) => {
    vi.stubGlobal('localStorage', storage);
    expect(loadView().style).toBe('shadedEdges');
    expect(loadOptions().theme).toBe('dark');
  });

  it('stores the whole record under its key on every change', () => {
    const storage = fakeStorage();
    vi.stubGlobal('localStorage', storage);
    S().setView({ perspective: true });
    S().setOptions({ invertZoom: true });
    expect(JSON.parse(storage.map.get(VIEW_KEY)!)).toMatchObject({
      style: 'shadedEdges',
      perspective: true,
      grid: true,
    });
    expect(JSON.parse(storage.map.get(OPTIONS_KEY)!)).toMatchObject({ invertZoom: true, theme: 'dark' });
  });

  it('still applies a setting when storing it fails', () => {
    vi.stubGlobal('localStorage', fakeStorage({}, true));
    S().setView({ grid: false });
    expect(S().view.grid).toBe(false);
  });
});

describe('customBackground', () => {
  it.each([
    ['no colours', {}, null],
    [
      'black over white: a gradient, not light',
      { bgTop: '#000000', bgBottom: '#ffffff' },
      { css: 'linear-gradient(180deg, #000000 0%, #ffffff 100%)', light: false },
    ],
    ['only a bottom colour: plain', { bgBottom: '#ffffff' }, { css: '#ffffff', light: true }],
    ['the same colour twice: plain', { bgTop: '#202020', bgBottom: '#202020' }, { css: '#202020', light: false }],
  ])('%s', (_n, colors, expected) => expect(customBackground(colors)).toEqual(expected));
});
