// @vitest-environment jsdom
// Number fields read typed text through the evaluator in the document's unit, keep the stored value on
// a bad text, and own their keys; the clamped and rounded fields of the dialogs store their limits.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, useState } from 'react';
import { useStore } from '../model/store';
import { resetStore, resultWith, sketchFeature } from '../model/store/storeFixture';
import type { Feature, LenUnit } from '../model/types';
import { NumField, axisName } from './ui/controls';
import { PropertyPanel } from './PropertyPanel';
import { mount, unmount } from './domFixture';

const S = () => useStore.getState();

/** Types text as the user does: React hears the input event. */
function typeInto(input: HTMLInputElement, text: string): void {
  act(() => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    set.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function key(el: Element, k: string): KeyboardEvent {
  const e = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
  act(() => {
    el.dispatchEvent(e);
  });
  return e;
}

let stored: number[] = [];
let setOutside: (v: number) => void = () => {};

function Harness({ unit, min, start }: { unit?: string; min?: number; start: number }) {
  const [v, setV] = useState(start);
  setOutside = setV;
  return (
    <NumField
      label="Value"
      value={v}
      unit={unit}
      min={min}
      onChange={(x) => {
        stored.push(x);
        setV(x);
      }}
    />
  );
}

const input = () => document.querySelector<HTMLInputElement>('input[aria-label="Value"]')!;

function field(doc: LenUnit, props: { unit?: string; min?: number; start: number }): void {
  act(() => useStore.setState({ units: doc }));
  mount(<Harness {...props} />);
}

beforeEach(() => {
  resetStore();
  stored = [];
});
afterEach(unmount);

describe('number fields', () => {
  it.each<[LenUnit, string | undefined, string, number]>([
    ['mm', undefined, '2*3+1', 7],
    ['mm', undefined, '1 in', 25.4],
    ['in', undefined, '1 1/4', 31.75],
    ['in', undefined, '12 mm', 12],
    ['in', '°', '90/4', 22.5],
    ['mm', '×', '2.6', 2.6],
  ])('in a %s document a field of unit %s reads "%s" as %f', (doc, unit, text, value) => {
    field(doc, { unit, start: 1 });
    typeInto(input(), text);
    expect(stored.at(-1)).toBeCloseTo(value, 12);
    expect(input().value).toBe(text);
    expect(input().getAttribute('aria-invalid')).toBe('false');
  });

  it.each([
    ['no value', 'abc', undefined],
    ['below the minimum', '0', 0.0001],
    ['a negative below the minimum', '-70', -60],
  ])('marks the field and keeps the value on %s', (_what, text, min) => {
    field('mm', { min, start: 5 });
    typeInto(input(), text);
    expect(stored).toEqual([]);
    expect(input().className).toBe('field invalid');
    expect(input().value).toBe(text);
    act(() => input().dispatchEvent(new FocusEvent('blur')));
    act(() => input().dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(input().value).toBe('5');
    expect(input().className).toBe('field');
  });

  it('accepts the minimum itself', () => {
    field('mm', { min: 0.01, start: 5 });
    typeInto(input(), '0.01');
    expect(stored).toEqual([0.01]);
  });

  it('keeps "0.20" under the cursor while its value comes back, and shows a value set from outside', () => {
    field('mm', { start: 5 });
    typeInto(input(), '0.20');
    expect(input().value).toBe('0.20');
    act(() => setOutside(7.5));
    expect(input().value).toBe('7.5');
  });

  it('an inch value typed as a fraction shows as three decimals after leaving the field', () => {
    field('in', { start: 25.4 });
    typeInto(input(), '1 1/4');
    expect(stored).toEqual([31.75]);
    act(() => input().dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(input().value).toBe('1.250');
  });

  it('shows its value again when the document unit changes', () => {
    field('mm', { start: 31.75 });
    expect(input().value).toBe('31.75');
    expect(document.querySelector('.unit')?.textContent).toBe('mm');
    act(() => useStore.setState({ units: 'in' }));
    expect(input().value).toBe('1.250');
    expect(document.querySelector('.unit')?.textContent).toBe('in');
  });

  it('Escape puts the stored value back and keeps the key from the window; Enter confirms the command', () => {
    act(() => {
      S().commit([sketchFeature('s1', 1)]);
      useStore.setState({ result: resultWith(1) });
    });
    mount(<PropertyPanel />);
    act(() => S().startCommand('extrude'));
    const distance = document.querySelector<HTMLInputElement>('input[aria-label="Distance"]')!;
    let reached = 0;
    const onWindow = () => reached++;
    window.addEventListener('keydown', onWindow);
    typeInto(distance, 'x');
    expect(distance.className).toBe('field invalid');
    key(distance, 'Escape');
    expect(distance.value).toBe('10');
    expect(distance.className).toBe('field');
    expect(S().command).not.toBeNull();
    typeInto(distance, '25');
    expect((S().command!.draft as Feature & { distance: number }).distance).toBe(25);
    key(distance, 'Enter');
    window.removeEventListener('keydown', onWindow);
    expect(reached).toBe(0);
    expect(S().command).toBeNull();
    expect(S().features.at(-1)).toMatchObject({ type: 'extrude', distance: 25 });
  });
});

describe('clamped, rounded and limited dialog fields', () => {
  const typeIn = (label: string, text: string) => {
    const all = [...document.querySelectorAll<HTMLInputElement>(`input[aria-label="${label}"]`)];
    typeInto(all[0], text);
  };
  const d = () => S().command!.draft as Feature & Record<string, unknown>;

  beforeEach(() => {
    act(() => {
      S().commit([sketchFeature('s1', 1)]);
      useStore.setState({ result: resultWith(1) });
    });
    mount(<PropertyPanel />);
  });

  it.each<[string, string, string, string, unknown]>([
    ['extrude', 'Taper angle', '75', 'taper', 60],
    ['extrude', 'Taper angle', '-60', 'taper', -60],
    ['revolve', 'Angle', '400', 'angle', 360],
    ['patternRect', 'Count', '2.6', 'count1', 3],
    ['patternCirc', 'Count', '2.5', 'count', 3],
    ['fillet', 'Radius', '1/8 in', 'radius', 3.175],
  ])('%s: "%s" typed as %s stores %s = %s', (kind, label, text, k, value) => {
    act(() => S().startCommand(kind as never));
    typeIn(label, text);
    expect(d()[k]).toBe(value);
  });

  it.each<[string, string, string, string]>([
    ['extrude', 'Taper angle', '-70', 'taper'],
    ['revolve', 'Angle', '0', 'angle'],
    ['patternRect', 'Count', '0.5', 'count1'],
    ['fillet', 'Radius', '0', 'radius'],
  ])('%s: "%s" typed as %s marks the field and keeps %s', (kind, label, text, k) => {
    act(() => S().startCommand(kind as never));
    const before = d()[k];
    typeIn(label, text);
    expect(d()[k]).toBe(before);
    expect(document.querySelector(`input[aria-label="${label}"]`)?.className).toBe('field invalid');
  });

  it('an extrusion on two sides shows Distance A and B; through all hides them and the taper', () => {
    act(() => S().startCommand('extrude'));
    const labels = () => [...document.querySelectorAll('.num-row > span:first-child')].map((e) => e.textContent);
    expect(labels()).toEqual(['Distance', 'Taper angle']);
    act(() => S().updateDraft({ direction: 'two' } as Partial<Feature>));
    expect(labels()).toEqual(['Distance A', 'Distance B', 'Taper angle']);
    act(() => S().updateDraft({ through: true } as Partial<Feature>));
    expect(labels()).toEqual([]);
  });
});

describe('axis names', () => {
  it.each<[number[], string]>([
    [[1, 0, 0], 'X'],
    [[0, -1, 0], '-Y'],
    [[0, 0.0001, 1], 'Z'],
    [[0.7071, 0.7071, 0], 'custom'],
  ])('%j lies along %s', (d, name) => {
    expect(axisName(d)).toBe(name);
  });
});
