// @vitest-environment jsdom
// The ribbon as rendered against the part store: tabs that follow the state, the workspace switch and split-button menus.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { fire, mount, unmount } from './domFixture';
import { Ribbon } from './Ribbon';
import { chooseSplitVariant, SPLIT_GROUPS, type SplitGroup } from '../viewport/sketch/tools';
import { withShellEnvironments } from './environmentFixture';

withShellEnvironments();

const S = () => useStore.getState();
const tabs = () =>
  [...document.querySelectorAll('.ribbon-tab[role=tab]')].map(
    (t) =>
      `${t.textContent}${t.classList.contains('active') ? '*' : ''}${t.classList.contains('contextual') ? '!' : ''}`,
  );
const ws = () => document.querySelector('.ws-switch')!;

beforeEach(() => {
  resetStore();
  for (const [g, v] of Object.entries(SPLIT_GROUPS)) chooseSplitVariant(g as SplitGroup, v[0]);
  mount(<Ribbon />);
});
afterEach(unmount);

describe('ribbon view', () => {
  it('the active tab and the marks follow the sketch and the environment', () => {
    expect(tabs()).toEqual(['3D Model*', 'Sketch', 'Surface', 'Inspect', 'Tools', 'View', 'Environments']);
    expect([ws().textContent, ws().getAttribute('title')]).toEqual(['DESIGN ▾', 'Change workspace']);
    act(() => S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }));
    expect(tabs()).toEqual(['3D Model', 'Sketch*!', 'Surface', 'Inspect', 'Tools', 'View', 'Environments']);
    act(() => S().finishSketch());
    act(() => S().setEnv('sheet'));
    expect(tabs()).toEqual([
      '3D Model',
      'Sheet Metal*!',
      'Sketch',
      'Surface',
      'Inspect',
      'Tools',
      'View',
      'Environments',
    ]);
    expect(ws().textContent).toBe('SHEET METAL ▾');
    act(() => S().setEnv('form'));
    expect(ws().textContent).toBe('DESIGN ▾');
  });

  it('a split button opens its variant menu under it; choosing runs the variant and closes the menu', () => {
    act(() => S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }));
    fire(document.querySelector('[aria-label="Three Point Arc options"]')!, 'click');
    expect(document.querySelector('.menu .menu-title')!.textContent).toBe('Three Point Arc options');
    const items = [...document.querySelectorAll<HTMLButtonElement>('.menu .menu-item')];
    expect(items.map((b) => b.textContent)).toEqual(['Three Point Arc', 'Tangent Arc', 'Center Point Arc']);
    fire(items[2], 'click');
    expect(S().sketchTool).toBe('arcCenter');
    expect(document.querySelector('.menu')).toBeNull();
    expect(document.querySelector('[aria-label="Center Point Arc options"]')).not.toBeNull();
  });

  it('a click on a tab shows its panels', () => {
    const view = [...document.querySelectorAll('.ribbon-tab[role=tab]')].find((t) => t.textContent === 'View')!;
    fire(view, 'click');
    expect(document.querySelector('.ribbon-body')!.getAttribute('data-tab')).toBe('view');
    expect([...document.querySelectorAll('.panel-title')].map((t) => t.textContent)).toEqual([
      'Visibility',
      'Theme',
      'Appearance',
      'Layout',
      'Navigate',
    ]);
  });
});
