// @vitest-environment jsdom
// The right column's choice of panel, and the properties, measure, render studio and analysis panels'
// read-outs and settings.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act } from 'react';
import { useStore, type StoreState } from '../model/store';
import { resetStore, resultWith } from '../model/store/storeFixture';
import type { LenUnit } from '../model/types';
import { massText, measureTiles, sizeText } from './panels';
import { panelChoice, PropertyPanel } from './PropertyPanel';
import { fire, mount, unmount } from './domFixture';
import { SKETCH_KEYS, SKETCH_TOOLS } from '../viewport/sketch/tools';

const S = () => useStore.getState();
const texts = (sel: string) => [...document.querySelectorAll(sel)].map((el) => el.textContent ?? '');
const stat = (label: string) =>
  [...document.querySelectorAll('.stat')].find((s) => s.querySelector('.stat-label')?.textContent === label);

beforeEach(() => {
  resetStore();
  mount(<PropertyPanel />);
});
afterEach(unmount);

describe('the column', () => {
  const base: Pick<StoreState, 'env' | 'command' | 'measure' | 'panel'> = {
    env: 'model',
    command: null,
    measure: null,
    panel: 'props',
  };
  const cmd = { kind: 'fillet', draft: {}, pick: 'edge' } as unknown as StoreState['command'];

  it.each<[string, Partial<typeof base>, string]>([
    ['form environment, even with a command', { env: 'form', command: cmd }, 'form'],
    ['mesh environment without a command', { env: 'mesh' }, 'mesh'],
    ['mesh environment with a command', { env: 'mesh', command: cmd }, 'command'],
    ['render environment', { env: 'render', command: cmd }, 'render'],
    ['a command over a measurement', { command: cmd, measure: { pts: [] } }, 'command'],
    ['a measurement over the drive panel', { measure: { pts: [] }, panel: 'drive' }, 'measure'],
    ['the drive panel', { panel: 'drive' }, 'drive'],
    ['the appearance panel', { panel: 'appearance' }, 'appearance'],
    ['nothing else', {}, 'props'],
  ])('%s shows %s', (_what, patch, shown) => {
    expect(panelChoice({ ...base, ...patch })).toBe(shown);
  });
});

describe('properties', () => {
  it.each<[number, LenUnit, string]>([
    [1000, 'mm', '1.000 kg'],
    [999, 'mm', '999.0 g'],
    [453.59237, 'in', '1.000 lb'],
  ])('%f g in a %s document shows %s', (g, unit, text) => {
    expect(massText(g, unit)).toBe(text);
  });

  it('sizes the box around every body, in the document unit', () => {
    const bodies = resultWith(2).bodies;
    bodies[1].bbox = [-5, 0, 0, 10, 12.345, 25.4];
    expect(sizeText(bodies, 'mm')).toBe('15×12.35×25.4');
    expect(sizeText(bodies, 'in')).toBe('0.591×0.486×1');
    expect(sizeText([], 'mm')).toBe('–');
  });

  it('a material not in the list shows the first entry and weighs with its density', () => {
    act(() => useStore.setState({ material: 'Unobtainium', result: resultWith(2) }));
    expect(
      document.querySelector<HTMLSelectElement>('select[aria-label="Material"]')!.selectedOptions[0].textContent,
    ).toBe('Steel S235 · 7.85 g/cm³');
    expect(stat('Mass')?.querySelector('.stat-value')?.textContent).toBe('15.7 g');
    expect(texts('.card-right')).toEqual(['2 bodies']);
  });

  it('choosing a material stores its name and marks the document changed', () => {
    act(() => useStore.setState({ result: resultWith(2) }));
    const sel = document.querySelector<HTMLSelectElement>('select[aria-label="Material"]')!;
    act(() => {
      sel.value = '2';
      sel.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(S().material).toBe('Aluminium 6061');
    expect(S().dirty).toBe(true);
    act(() => useStore.setState({ result: resultWith(1) }));
    expect(texts('.card-right')).toEqual(['1 body']);
  });

  it('shows the sketch state while a sketch is edited', () => {
    act(() =>
      useStore.setState({
        mode: 'sketch',
        sketch: { points: [], entities: [{}, {}] as never, constraints: [{}] as never },
        dof: 3,
        units: 'in',
      }),
    );
    expect(stat('Entities')?.textContent).toContain('2');
    expect(stat('Status')?.className).toBe('stat info');
    expect(stat('Status')?.textContent).toBe('Status3 DOFfree to move');
    expect(texts('.tips code')).toEqual(['40/2+5', '3/8', '1 1/4', '12 mm']);
    act(() => useStore.setState({ solveOk: false }));
    expect(stat('Status')?.textContent).toBe('StatusConflictover-constrained');
  });

  it('a tip that names a key names the one the tool table gives that tool', () => {
    act(() => useStore.setState({ mode: 'sketch', sketch: { points: [], entities: [], constraints: [] } }));
    const named = [...document.querySelectorAll('.tips li')].flatMap((li) =>
      [...li.querySelectorAll('b')].map((b) => ({
        tool: b.textContent ?? '',
        after: b.nextSibling?.textContent ?? '',
      })),
    );
    expect(named.map((n) => n.tool)).toContain('Construction');
    for (const { tool, after } of named) {
      const key = /^\s*\((\w)\)/.exec(after)?.[1];
      if (!key) continue;
      const chosen = SKETCH_KEYS[key.toLowerCase()];
      expect(chosen && SKETCH_TOOLS[chosen].label, `${tool} (${key})`).toBe(tool);
    }
  });
});

describe('measure', () => {
  it('two parallel faces give the face distance and a larger point distance', () => {
    const tiles = measureTiles(
      { p: [0, 0, 0], label: 'top', normal: [0, 0, 2] },
      { p: [3, 4, 5], label: 'bottom', normal: [0, 0, -1] },
    );
    expect(tiles.map((t) => t.label)).toEqual(['Face distance', 'Point distance', 'ΔX', 'ΔY', 'ΔZ']);
    expect(tiles[0].mm).toBeCloseTo(5, 12);
    expect(tiles[1].mm).toBeCloseTo(Math.hypot(3, 4, 5), 12);
  });

  it('two faces at 90° give the face angle; points without faces the plain distance', () => {
    const angle = measureTiles(
      { p: [0, 0, 0], label: 'a', normal: [1, 0, 0] },
      { p: [0, 0, 1], label: 'b', normal: [0, 1, 0] },
    );
    expect(angle[0]).toMatchObject({ label: 'Face angle', ok: true });
    expect(angle[0].deg).toBeCloseTo(90, 12);
    expect(measureTiles({ p: [0, 0, 0], label: 'edge' }, { p: [0, 3, 4], label: 'edge' })[0]).toEqual({
      label: 'Distance',
      mm: 5,
      ok: true,
    });
  });

  it('shows the points and the tiles, and Done ends the measurement', () => {
    act(() =>
      useStore.setState({
        measure: {
          pts: [
            { p: [0, 0, 0], label: 'Face 1', normal: [0, 0, 1] },
            { p: [1, 0, 10], label: 'Face 2', normal: [0, 0, 1] },
          ],
        },
      }),
    );
    expect(texts('.card-right')).toEqual(['2/2 points']);
    expect(texts('.row .value')).toEqual([
      '0.000, 0.000, 0.000',
      'face (Face 1)',
      '1.000, 0.000, 10.000',
      'face (Face 2)',
    ]);
    expect(stat('Face distance')?.querySelector('.stat-value')?.textContent).toBe('10.000');
    fire(
      [...document.querySelectorAll('button')].find((b) => b.textContent === 'Done')!,
      'click',
    );
    expect(S().measure).toBeNull();
  });
});

describe('appearance', () => {
  it('without bodies asks for one; with bodies gives the chosen body the clicked preset', () => {
    act(() => useStore.setState({ panel: 'appearance' }));
    expect(texts('.hint')).toEqual(['Create a body first.']);
    act(() => useStore.setState({ result: resultWith(2), appearances: { k1: 'brass' } }));
    expect(texts('select[aria-label="Body"] option')).toEqual(['Body 1 · Default (grey)', 'Body 2 · Brass']);
    expect(texts('.group-label > span:first-child')).toEqual(['Metal', 'Plastic', 'Other']);
    const sel = document.querySelector<HTMLSelectElement>('select[aria-label="Body"]')!;
    act(() => {
      sel.value = '1';
      sel.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(document.querySelector('.swatch.on')?.getAttribute('title')).toBe('Brass');
    fire(document.querySelector('button[title="Copper"]')!, 'click');
    expect(S().appearances).toEqual({ k1: 'copper' });
    expect(texts('.current-look')).toEqual(['Copper']);
    fire(document.querySelector('button[title="Close"]')!, 'click');
    expect(S().panel).toBe('props');
  });

  it('shows under the render studio without its close button', () => {
    act(() => useStore.setState({ result: resultWith(1) }));
    act(() => S().setEnv('render'));
    expect(texts('.card-title > span:first-child')).toEqual(['Render Studio', 'Appearance']);
    expect(document.querySelector('button[title="Close"]')).toBeNull();
  });
});

describe('render studio and analysis', () => {
  it('sets the render settings', () => {
    act(() => S().setEnv('render'));
    expect(texts('.card-title > span:first-child')).toEqual(['Render Studio', 'Appearance']);
    fire(
      [...document.querySelectorAll('button')].find((b) => b.textContent === 'Outdoor')!,
      'click',
    );
    fire(
      [...document.querySelectorAll('button')].find((b) => b.textContent === 'Final')!,
      'click',
    );
    expect(S().render).toMatchObject({ lighting: 'sky', maxSamples: 4000 });
  });

  it('the draft analysis shows the section offset as its minimum draft, 1 while it is 0', () => {
    act(() => useStore.setState({ analysis: 'draft', sectionOffset: 0 }));
    expect(document.querySelector<HTMLInputElement>('input[aria-label="Min draft"]')!.value).toBe('1');
    act(() => useStore.setState({ analysis: 'section', sectionOffset: 5 }));
    expect(texts('.card-title > span:first-child')[0]).toBe('Section Analysis');
    act(() => useStore.setState({ analysis: 'draft' }));
    expect(document.querySelector<HTMLInputElement>('input[aria-label="Min draft"]')!.value).toBe('5');
    fire(document.querySelector('button[title="Close"]')!, 'click');
    expect(S().analysis).toBeNull();
  });
});
