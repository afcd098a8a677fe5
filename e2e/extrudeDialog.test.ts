// @vitest-environment jsdom
// The Extrude dialog over the real core: the property panel drives the part store, whose rebuild loop
// sends every draft through the page's command bridge in Debian's chromium to `korvel --serve`. The
// page cannot draw a sketch yet, so the panel runs here and the core answers there.
import { createElement } from 'react';
import { act } from 'react';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

vi.mock('../src/kernel/api', () => import('./pageBridge'));

import { useStore } from '../src/model/store';
import { startRebuilder } from '../src/kernel/rebuilder';
import { SketchBuilder } from '../src/sketch/builder';
import { ORIGIN_PLANES } from '../src/model/types';
import { handleGlobalKey } from '../src/components/keys';
import { PropertyPanel } from '../src/components/PropertyPanel';
import { mount, unmount } from '../src/components/domFixture';
import { openBridge } from './pageBridge';
import { until } from './shellHarness';

const S = () => useStore.getState();
const store = { get: S, set: (patch: object) => useStore.setState(patch) };
const headState = () => document.querySelector('.dialog-state')?.textContent;

function typeInto(input: HTMLInputElement, text: string): void {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** A key as the main window hears it: the focused element first, then the window's shortcuts. */
function press(target: Element, key: string): void {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  });
}

describe('the Extrude dialog over the core', () => {
  let close = async () => {};
  let stop = () => {};
  const onKey = (e: KeyboardEvent) => {
    const inField = (e.target as HTMLElement | null)?.tagName === 'INPUT';
    act(() => {
      if (handleGlobalKey(e, inField, store)) e.preventDefault();
    });
  };

  beforeAll(async () => {
    close = await openBridge();
    stop = startRebuilder();
    window.addEventListener('keydown', onKey);
    mount(createElement(PropertyPanel));
  });

  afterAll(async () => {
    window.removeEventListener('keydown', onKey);
    unmount();
    stop();
    await close();
  });

  it('starts from E, previews, rebuilds a typed distance, confirms with OK; Escape twice cancels the next', async () => {
    act(() => {
      S().startSketch(ORIGIN_PLANES.XY);
      const b = new SketchBuilder();
      b.rect(0, 0, 20, 10);
      S().setSketch(b.sk);
      S().finishSketch();
    });
    press(document.body, 'e');
    expect(document.querySelector('.dialog-title')?.textContent).toBe('Extrusion');
    const id = S().command!.draft.id;
    await until(() => headState() === 'preview', 'the preview of the extrusion', 600);
    expect(S().result!.bodies[0].volume).toBeCloseTo(2000, 6);

    const distance = document.querySelector<HTMLInputElement>('input[aria-label="Distance"]')!;
    typeInto(distance, '2*12.5');
    await until(
      () => headState() === 'preview' && Math.abs((S().result?.bodies[0]?.volume ?? 0) - 5000) < 1e-6,
      'the preview at 25 mm',
      600,
    );
    act(() => (document.querySelector('.dialog-buttons .primary') as HTMLButtonElement).click());
    expect(S().command).toBeNull();
    expect(S().features.at(-1)).toMatchObject({ id, type: 'extrude', distance: 25 });
    await until(() => !S().rebuilding && !S().previewing, 'the confirmed part', 600);
    expect(S().result!.features.find((f) => f.id === id)).toEqual({ id, ok: true });

    press(document.body, 'f');
    expect(document.querySelector('.dialog-title')?.textContent).toBe('Fillet');
    const radius = document.querySelector<HTMLInputElement>('input[aria-label="Radius"]')!;
    typeInto(radius, '0');
    expect(radius.className).toBe('field invalid');
    press(radius, 'Escape');
    expect(radius.value).toBe('2');
    expect(S().command?.kind).toBe('fillet');
    press(document.body, 'Escape');
    expect(S().command).toBeNull();
    expect(S().features.map((f) => f.type)).toEqual(['sketch', 'extrude']);
  });
});
