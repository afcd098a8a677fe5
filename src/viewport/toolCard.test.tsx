// @vitest-environment jsdom
// The separate step card beside the view: the open sketch's tool with the editor's prompt, the scan fit,
// and how their buttons leave the tool.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act } from 'react';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { useMesh } from '../mesh/store';
import { ToolCard } from './Viewport';
import { fire, mount, unmount } from '../components/domFixture';

const S = () => useStore.getState();
const texts = (sel: string) => [...document.querySelectorAll(sel)].map((el) => el.textContent ?? '');
const button = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.tool-card button')].find((b) =>
    (b.textContent ?? '').startsWith(label),
  );

beforeEach(() => {
  resetStore();
  useMesh.setState({ fit: null });
  mount(<ToolCard />);
});
afterEach(() => unmount());

describe('the separate step card', () => {
  it('shows the select tool of an open sketch with its fixed step and tip, and no buttons', () => {
    act(() => useStore.setState({ mode: 'sketch', sketchTool: 'select' }));
    expect(texts('.tool-card-head b')).toEqual(['Select']);
    expect(texts('.tool-step').join('')).toContain('Click or box-select geometry');
    expect(texts('.tool-tip-line')).toEqual([
      'Box left→right = fully inside, right→left = touching  ·  click a dimension to edit it',
    ]);
    expect(button('OK')).toBeUndefined();
    expect(button('Cancel')).toBeUndefined();
  });

  it("shows another tool's current step and tip from the editor, and Cancel returns to Select", () => {
    act(() =>
      useStore.setState({
        mode: 'sketch',
        sketchTool: 'rect',
        sketchPrompt: { step: 'Click the first corner (or press and drag)', tip: 'Tab = next box' },
      }),
    );
    expect(texts('.tool-step').join('')).toContain('Click the first corner (or press and drag)');
    expect(texts('.tool-tip-line')).toEqual(['Tab = next box']);
    expect(button('OK')).toBeDefined();
    // the key hints stood against their labels: "OKEnter", "CancelEsc"
    expect(texts('.tool-card-head button')).toEqual(['OK Enter', 'Cancel Esc']);
    act(() => fire(button('Cancel')!, 'click'));
    expect(S().sketchTool).toBe('select');
  });

  it('shows no second card while a sketch plane is chosen: the mode banner is its card, above where this one stood', () => {
    act(() => useStore.setState({ pickingSketchPlane: true }));
    expect(document.querySelector('.tool-card')).toBeNull();
    // nor while Measure is also on
    act(() => useStore.setState({ measure: { pts: [] } as never }));
    expect(document.querySelector('.tool-card')).toBeNull();
    act(() => useStore.setState({ pickingSketchPlane: false }));
    expect(texts('.tool-card-head b')).toEqual(['Measure']);
  });

  it.each([
    ['plane', 'Fit Plane to Scan', 'Click a flat area of the scan'],
    ['cylinder', 'Fit Cylinder to Scan', 'Click a round area of the scan (shaft or hole)'],
  ] as const)('shows a waiting %s fit, and Cancel ends it', (fit, name, step) => {
    act(() => useMesh.setState({ fit }));
    expect(texts('.tool-card-head b')).toEqual([name]);
    expect(texts('.tool-step').join('')).toContain(step);
    expect(texts('.tool-tip-line')).toEqual(['The area around the click that matches is used for the fit']);
    act(() => fire(button('Cancel')!, 'click'));
    expect(useMesh.getState().fit).toBeNull();
    expect(document.querySelector('.tool-card')).toBeNull();
  });

  it('gives way to a running command, whose card is the one in its dialog', () => {
    act(() => useStore.setState({ mode: 'sketch', sketchTool: 'select' }));
    act(() => S().startCommand('extrude'));
    expect(document.querySelector('.tool-card')).toBeNull();
  });
});
