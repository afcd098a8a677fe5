// @vitest-environment jsdom
// The sketch editor's value box on the page: its fields, mode buttons, place beside its point, focus, and
// how Enter and Escape answer it; the labels' elements and their order on the page. The 3D view is a stand-in that maps sketch millimetres to pixels.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Group } from 'three';
import { useStore } from '../../model/store';
import { initialState } from '../../model/store';
import type { SketchFeature } from '../../model/types';
import type { Scene } from '../Scene';
import { SketchEditor } from './SketchEditor';
import type { OverlayLabel } from './framework';

const W = 800;
const H = 600;
/** 10 pixels per millimetre, y up, the sketch origin at pixel (100, 500). */
const toScreen = (p: number[]) => ({ x: 100 + 10 * p[0], y: 500 - 10 * p[1] });

let editor: SketchEditor | null = null;
let host: HTMLDivElement;

beforeEach(() => {
  // the editor's drawing needs WebGL; its boxes do not
  vi.stubGlobal('requestAnimationFrame', () => 1);
  vi.stubGlobal('cancelAnimationFrame', () => {});
  useStore.setState(initialState());
  const plane = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] } as SketchFeature['plane'];
  useStore.getState().startSketch(plane);
  host = document.createElement('div');
  document.body.append(host);
  const scene = {
    host,
    editG: new Group(),
    setSketchGrid: () => {},
    setToolHover: () => {},
    addRenderListener: () => () => {},
    request: () => {},
    toScreen,
    worldPerPixel: () => 0.1,
  } as unknown as Scene;
  editor = new SketchEditor(scene, { id: 'sk', type: 'sketch', plane } as unknown as SketchFeature, useStore);
  const layer = host.querySelector<HTMLElement>('.sk-layer')!;
  Object.defineProperty(layer, 'clientWidth', { value: W });
  Object.defineProperty(layer, 'clientHeight', { value: H });
});

afterEach(() => {
  editor?.dispose();
  editor = null;
  host.remove();
  vi.unstubAllGlobals();
});

const box = () => host.querySelectorAll<HTMLElement>('.dim-input');
const key = (el: Element, k: string) => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));

describe('the value box', () => {
  it('shows its fields and mode buttons right of and above its point, with the first value selected', () => {
    const modes = { current: 'h' as const, choose: vi.fn() };
    editor!.ask(
      [10, 20],
      [
        { label: 'Text', value: 'Tavisk', text: true },
        { label: 'Height', value: '10', unit: 'mm', placeholder: 'h' },
      ],
      () => true,
      modes,
    );
    const [el] = box();
    expect([...el.querySelectorAll('.dim-modes button')].map((b) => [b.textContent, b.className])).toEqual([
      ['Aligned', ''],
      ['Horiz.', 'on'],
      ['Vert.', ''],
    ]);
    expect([...el.querySelectorAll('.dim-label')].map((l) => l.textContent)).toEqual(['Text', 'Height']);
    const inputs = [...el.querySelectorAll('input')];
    expect(inputs.map((i) => [i.value, i.className, i.placeholder])).toEqual([
      ['Tavisk', 'text', ''],
      ['10', '', 'h'],
    ]);
    expect([...el.querySelectorAll('.dim-unit')].map((u) => u.textContent)).toEqual(['mm']);
    // the point (10, 20) is pixel (200, 300)
    expect([el.style.left, el.style.top]).toEqual(['212px', '286px']);
    expect(document.activeElement).toBe(inputs[0]);
    expect([inputs[0].selectionStart, inputs[0].selectionEnd]).toEqual([0, 6]);
    (el.querySelectorAll('.dim-modes button')[2] as HTMLButtonElement).click();
    expect(modes.choose).toHaveBeenCalledWith('v');
    expect(el.querySelector('.dim-modes .on')?.textContent).toBe('Vert.');
  });

  it.each([
    ['near the right edge', [65, 20], 1, [`${W - 260}px`, '286px']],
    ['near the bottom edge with three fields', [10, 1], 3, ['212px', `${H - (40 * 3 + 20)}px`]],
  ] as const)('stays inside the view %s', (_, at, n, place) => {
    editor!.ask(
      [at[0], at[1]],
      Array.from({ length: n }, () => ({ value: '1' })),
      () => true,
    );
    const [el] = box();
    expect([el.style.left, el.style.top]).toEqual(place);
  });

  it('Enter hands over every field and the mode, closing only when accepted; Escape closes; one box at a time', () => {
    const seen: unknown[] = [];
    let accept = false;
    editor!.ask(
      [0, 0],
      [{ value: 'a' }, { value: 'b' }],
      (values, mode) => {
        seen.push([values, mode]);
        return accept;
      },
      { current: 'aligned', choose: () => {} },
    );
    const input = () => box()[0].querySelectorAll('input')[1];
    input().value = 'c';
    key(input(), 'Enter');
    expect(seen).toEqual([[['a', 'c'], 'aligned']]);
    expect(box()).toHaveLength(1);
    accept = true;
    key(input(), 'Enter');
    expect(box()).toHaveLength(0);

    editor!.ask([0, 0], [{ value: '1' }], () => true);
    editor!.ask([5, 5], [{ value: '2' }], () => true);
    expect(box()).toHaveLength(1);
    expect(box()[0].querySelector('input')!.value).toBe('2');
    key(box()[0].querySelector('input')!, 'Escape');
    expect(box()).toHaveLength(0);
    expect(editor!.asking()).toBe(false);
  });

  it('keeps its key and pointer events from the view', () => {
    const reached: string[] = [];
    for (const type of ['pointerdown', 'keydown', 'wheel']) host.addEventListener(type, () => reached.push(type));
    editor!.ask([0, 0], [{ value: '1' }], () => true);
    const input = box()[0].querySelector('input')!;
    input.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    input.dispatchEvent(new Event('wheel', { bubbles: true }));
    key(input, 'x');
    expect(reached).toEqual([]);
  });
});

describe('the labels on the page', () => {
  const label = (key: string): OverlayLabel => ({ key, p: [0, 0], text: key, cls: 'sk-label dim' });
  // the labels are the editor's drawing's: it keeps the overlay on the page
  const drawn = () => (editor as unknown as { drawn: { setLabels(l: OverlayLabel[]): void } }).drawn;
  const show = (keys: string[]) => drawn().setLabels(keys.map(label));
  const shown = () => [...host.querySelectorAll('.sk-label')].map((el) => el.textContent);
  const range = (from: number, n: number) => Array.from({ length: n }, (_, i) => `L${from + i}`);

  it.each([
    ['more labels than one box holds', [range(0, 150)], range(0, 150)],
    [
      'labels dropped from the front and the middle, new ones added',
      [range(0, 150), [...range(70, 10), ...range(140, 20)]],
      [...range(70, 10), ...range(140, 20)],
    ],
    ['all dropped, then shown again', [range(0, 100), [], range(0, 3)], range(0, 3)],
  ])('%s: each label once, in the order it was made, and no empty box left', (_, steps, expected) => {
    for (const keys of steps) show(keys);
    expect(shown()).toEqual(expected);
    const boxes = [...host.querySelectorAll('.sk-labels')];
    expect(boxes.every((b) => b.childElementCount > 0)).toBe(true);
    // the page hit-tests and stacks the labels as before: none of them sits outside a box
    expect(host.querySelectorAll('.sk-layer > .sk-label')).toHaveLength(0);
  });

  it('stacks a label made after a value box above it, and earlier labels below it', () => {
    show(['a']);
    editor!.ask([10, 20], [{ label: 'Length', value: '10', unit: 'mm' }], () => true);
    show(['a', 'b']);
    const [a, b] = [...host.querySelectorAll('.sk-label')];
    const [dim] = box();
    expect(a.compareDocumentPosition(dim) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(dim.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it('keeps a label of another kind (the measurement) in the layer itself, styled as such', () => {
    const measure: OverlayLabel = { key: '__measure', p: [0, 0], text: 'Length 5 mm', cls: 'measure' };
    drawn().setLabels([...range(0, 70).map(label), measure]);
    expect(host.querySelectorAll('.sk-layer > .measure')).toHaveLength(1);
    expect(host.querySelectorAll('.sk-labels .measure')).toHaveLength(0);
    expect(shown()).toHaveLength(70);
  });
});
