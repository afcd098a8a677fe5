// @vitest-environment jsdom
// The flat-pattern panel against the part store, and the DXF export's dialog, save and toasts.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FlatPattern, RebuildResult } from '../../kernel/bundle';

const calls: { command: string; path: string; data: string }[] = [];
let answer: string | null = '/tmp/part-flat.dxf';
let kernel = true;
vi.mock('../../kernel/api', () => ({
  hasKernel: () => kernel,
  // an export's dialog, before its own questions (none here: the desktop dialog asks, no tab has the file)
  inDesktopWindow: () => true,
  fileIdentity: async (path: string) => path,
  bareSaveDialog: async (opts: { defaultPath?: string; filters?: { name: string; extensions: string[] }[] }) => {
    calls.push({ command: 'dialog', path: opts.defaultPath ?? '', data: JSON.stringify(opts.filters) });
    return answer;
  },
  saveText: async (path: string, data: string) => void calls.push({ command: 'save_text', path, data }),
  saveBase64: async (path: string, data: string) => void calls.push({ command: 'save_base64', path, data }),
}));

const { useStore } = await import('../../model/store');
const { resetStore } = await import('../../model/store/storeFixture');
const { mount, unmount } = await import('../../components/domFixture');
const { FlatPatternPanel, exportFlatDxf, flatDxf } = await import('./FlatPatternPanel');

const pattern = (bends: number): FlatPattern => ({
  outline: [
    [
      [10, -50],
      [110, -50],
      [110, 0],
      [10, 0],
      [10, -50],
    ],
  ],
  bends: Array.from({ length: bends }, (_, i) => ({
    a: [20 + i, -50],
    b: [20 + i, 0],
    angle: 90,
    radius: 2,
    up: i === 0,
  })),
  thickness: 2,
});
const result = (flat?: FlatPattern, flatError?: string): RebuildResult => ({
  features: [],
  bodies: [],
  meshes: [],
  ...(flat ? { flat } : {}),
  ...(flatError ? { flatError } : {}),
});

const head = () => document.querySelector('.flat-head span')?.textContent;
const empty = () => document.querySelector('.flat-empty')?.textContent;

beforeEach(() => {
  resetStore();
  calls.length = 0;
  answer = '/tmp/part-flat.dxf';
  kernel = true;
  useStore.setState({ docName: 'Bracket' });
  mount(<FlatPatternPanel />);
});
afterEach(() => unmount());

const show = (state: Record<string, unknown>) => act(() => useStore.setState(state));

describe('FlatPatternPanel', () => {
  it('draws nothing while closed', () => {
    show({ result: result(pattern(1)), showFlat: false });
    expect(document.querySelector('.flat-panel')).toBeNull();
  });

  it.each([
    ['mm', 1, 'FLAT PATTERN · 100.00 × 50.00 mm · t 2 · 1 bend'],
    ['mm', 2, 'FLAT PATTERN · 100.00 × 50.00 mm · t 2 · 2 bends'],
    ['in', 0, 'FLAT PATTERN · 3.937 × 1.969 in · t 0.079 · 0 bends'],
  ] as const)('heads a pattern in %s with %i bend(s) as %s', (units, bends, text) => {
    show({ units, result: result(pattern(bends)), showFlat: true });
    expect(head()).toBe(text);
    expect(document.querySelectorAll('.flat-drawing polyline')).toHaveLength(1);
    expect(document.querySelectorAll('.flat-drawing text')).toHaveLength(bends);
    expect(document.querySelector('.flat-drawing')?.outerHTML).not.toMatch(/NaN|Infinity/);
  });

  it('says what to do without a pattern, and why when the development failed', () => {
    show({ result: result(), showFlat: true });
    expect(head()).toBe('FLAT PATTERN');
    expect(empty()).toBe('Create a sheet metal Face or Contour Flange first.');
    show({ result: result(undefined, 'empty sheet') });
    expect(empty()).toBe('The flat pattern could not be made: empty sheet');
  });

  it('shows a pattern without outline points without sizes or an infinite drawing', () => {
    show({ result: result({ outline: [], bends: pattern(1).bends, thickness: 2 }), showFlat: true });
    expect(head()).toBe('FLAT PATTERN · t 2 · 1 bend');
    expect(document.querySelector('.flat-panel')?.outerHTML).not.toMatch(/NaN|Infinity/);
  });

  // Mended fault: the notes were a share of the pattern whatever the panel's size, about 5 px high at 100 %
  it('draws its bend notes at least 11 px high in the panel it is shown in', () => {
    const box = vi.spyOn(SVGElement.prototype, 'getBoundingClientRect');
    box.mockReturnValue({ width: 1200, height: 150, left: 0, top: 0, right: 1200, bottom: 150 } as DOMRect);
    try {
      show({ result: result(pattern(1)), showFlat: true });
      const size = Number(document.querySelector('.flat-drawing text')?.getAttribute('font-size'));
      const [, , w, h] = document.querySelector('.flat-drawing')!.getAttribute('viewBox')!.split(' ').map(Number);
      expect(size * Math.min(1200 / w, 150 / h)).toBeCloseTo(11, 9);
    } finally {
      box.mockRestore();
    }
  });

  it('closes from its close button', () => {
    show({ result: result(pattern(1)), showFlat: true });
    act(() => (document.querySelector('.flat-close') as HTMLButtonElement).click());
    expect(useStore.getState().showFlat).toBe(false);
  });
});

describe('exportFlatDxf', () => {
  it('refuses without a pattern and opens no dialog', async () => {
    await act(() => exportFlatDxf());
    expect(flatDxf()).toBeNull();
    expect(calls).toEqual([]);
    expect(useStore.getState().message).toEqual({
      text: 'No flat pattern - this part has no sheet metal features',
      level: 'error',
    });
  });

  it('needs the desktop program', async () => {
    kernel = false;
    show({ result: result(pattern(1)) });
    await act(() => exportFlatDxf());
    expect(calls).toEqual([]);
    expect(useStore.getState().message).toEqual({ text: 'Saving needs the desktop app', level: 'error' });
  });

  it('offers the document name with -flat.dxf and writes the pattern there', async () => {
    show({ result: result(pattern(1)) });
    await act(() => exportFlatDxf());
    expect(calls[0]).toEqual({
      command: 'dialog',
      path: 'Bracket-flat.dxf',
      data: JSON.stringify([{ name: 'DXF', extensions: ['dxf'] }]),
    });
    // saved as plain ASCII: the note's degree sign is the control code every reader knows
    expect(calls[1]).toMatchObject({ command: 'save_base64', path: '/tmp/part-flat.dxf' });
    const bytes = Buffer.from(calls[1].data, 'base64');
    expect(bytes.toString('latin1')).toBe(flatDxf());
    expect(bytes.toString('latin1')).toContain('UP 90%%d R2');
    expect(useStore.getState().message).toEqual({ text: 'Flat pattern DXF saved', level: 'info' });
  });

  it('ends quietly when the dialog is cancelled', async () => {
    answer = null;
    show({ result: result(pattern(1)), message: null });
    await act(() => exportFlatDxf());
    expect(calls.map((c) => c.command)).toEqual(['dialog']);
    expect(useStore.getState().message).toBeNull();
  });
});
