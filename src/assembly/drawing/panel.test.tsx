// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { drawingActions, useDrawing } from '../../drawing/store';
import { useStore } from '../../model/store';
import { asmState, at, component, cubes, joint, occurrence, openAsm } from '../store/asmFixture';
import { plugAssemblyDrawing } from './hooks';
import { AsmDrawingPanel } from './panel';
import { PARTS_LIST_ID } from './sheetItems';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let unplug: () => void;

beforeEach(() => {
  unplug = plugAssemblyDrawing(
    () => [],
    () => null,
  );
  openAsm(
    {
      components: [component('base', 'Base'), component('arm', 'Arm')],
      occurrences: [occurrence('o1', 'base', at(0), { grounded: true }), occurrence('o2', 'arm', at(10))],
      joints: [joint('j1', 'revolute', 'o2', 'o1', { name: 'Hinge', values: [0] })],
    },
    { base: cubes(), arm: cubes() },
  );
  drawingActions.clear();
  drawingActions.ensureSheet();
  drawingActions.setSheet({ partsList: { x: 20, y: 30 } });
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(<AsmDrawingPanel />));
});

afterEach(() => {
  unplug();
  act(() => root.unmount());
  host.remove();
});

describe("the assembly drawing's side panel", () => {
  it('drives a joint from its field, one assembly step that Undo takes back', () => {
    expect(host.textContent).toContain('views follow it');
    expect(host.querySelector('legend')!.textContent).toBe('Hinge · Revolute');
    const field = host.querySelector<HTMLInputElement>('fieldset input')!;
    act(() => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(field, '45');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(asmState().doc!.joints[0].values).toEqual([45]);
    const undo = host.querySelector<HTMLButtonElement>('button[title="Undo the last assembly change"]')!;
    expect(undo.disabled).toBe(false);
    act(() => undo.click());
    expect(asmState().doc!.joints[0].values).toEqual([0]);
  });

  it("shows and takes a slide in the document's unit, and Escape leaves the field for the window's keys", () => {
    openAsm(
      {
        components: [component('base', 'Base'), component('arm', 'Arm')],
        occurrences: [occurrence('o1', 'base', at(0), { grounded: true }), occurrence('o2', 'arm', at(10))],
        joints: [joint('j1', 'slider', 'o2', 'o1', { name: 'Rail', values: [25.4] })],
      },
      { base: cubes(), arm: cubes() },
    );
    act(() => useStore.setState({ units: 'in' }));
    const field = host.querySelector<HTMLInputElement>('fieldset input')!;
    expect(Number(field.value)).toBe(1);
    expect(field.parentElement!.textContent).toContain('in');
    act(() => {
      field.focus();
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(field, '2');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(asmState().doc!.joints[0].values[0]).toBeCloseTo(50.8, 9);
    expect(document.activeElement).toBe(field);
    act(() => {
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(document.activeElement).not.toBe(field);
  });

  it('shows the selected parts list with its row count and deletes it', () => {
    act(() => drawingActions.select(PARTS_LIST_ID));
    expect(host.textContent).toContain('Parts List');
    expect(host.textContent).toContain('2 items');
    const del = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Delete')!;
    act(() => del.click());
    const s = useDrawing.getState();
    expect(s.sheets[s.active].partsList).toBeUndefined();
  });
});
