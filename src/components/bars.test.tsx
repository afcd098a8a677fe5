// @vitest-environment jsdom
// The top bar and the status bar rendered against the part store: their texts, titles and switches.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { extrude, resetStore, resultWith, sketchFeature } from '../model/store/storeFixture';
import { fire, mount as mountInto, unmount } from './domFixture';
import { StatusBar } from './StatusBar';
import { TopBar } from './TopBar';
import { withShellEnvironments } from './environmentFixture';

withShellEnvironments();

const S = () => useStore.getState();
let host: HTMLDivElement;
const mount = (el: React.ReactElement) => void (host = mountInto(el));
const text = (sel: string) => host.querySelector(sel)?.textContent ?? null;
const click = (el: Element) => fire(el, 'click');

beforeEach(resetStore);
afterEach(unmount);

describe('status bar', () => {
  it.each([
    [0, 'healthy'],
    [1, '1 error'],
    [2, '2 errors'],
  ])('with %i failed features it reads "%s" beside the feature count', (failed, health) => {
    mount(<StatusBar />);
    act(() => {
      S().commit([sketchFeature('s1'), extrude('e1', 's1'), extrude('e2', 's1')]);
      S().setResult(resultWith(1, [{ id: 's1' }, { id: 'e1', ok: failed < 1 }, { id: 'e2', ok: failed < 2 }]), false);
    });
    expect(text('.health')).toBe(health);
    expect(text('.figure b')).toBe('3');
  });

  it('read "1 error" as soon as a Chamfer dialog opened with nothing picked', () => {
    mount(<StatusBar />);
    act(() => {
      S().commit([sketchFeature('s1'), extrude('e1', 's1')]);
      S().setResult(resultWith(1, [{ id: 's1' }, { id: 'e1' }]), false);
      S().startCommand('chamfer');
    });
    const draft = S().command!.draft.id;
    act(() => S().setResult(resultWith(1, [{ id: 's1' }, { id: 'e1' }, { id: draft, ok: false }]), true));
    expect(text('.health')).toBe('healthy');
    act(() => S().setResult(resultWith(1, [{ id: 's1' }, { id: 'e1', ok: false }, { id: draft, ok: false }]), true));
    expect(text('.health')).toBe('1 error');
  });

  it('shows the hint without a toast, the toast with its level, the graphics up to " · " and the units', () => {
    mount(<StatusBar />);
    expect(text('.message')).toBe(
      'Middle-drag pan · Shift+middle or right-drag orbit · wheel zoom · Alt+drag orbit on trackpad',
    );
    expect(host.querySelector('[title="Graphics backend"]')).toBeNull();
    act(() => {
      S().toast('nope', 'error');
      useStore.setState({ rendererInfo: 'ANGLE (Mesa) · WebGL 2' });
    });
    expect([text('.message'), host.querySelector('.message')!.getAttribute('data-level')]).toEqual(['nope', 'error']);
    expect(text('[title="Graphics backend"]')).toBe('Graphics ANGLE (Mesa)');
    const units = host.querySelector('[title="Document Settings - click to change"]')!;
    expect(units.textContent).toBe('mm');
    click(units);
    expect(S().dialog).toBe('docSettings');
  });

  it('in a sketch shows the seven snap switches, each toggling its option', () => {
    mount(<StatusBar />);
    expect(host.querySelector('.snaps')).toBeNull();
    act(() => S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }));
    const snaps = [...host.querySelectorAll('.snaps button')];
    expect(snaps.map((b) => [b.textContent, b.getAttribute('title')])).toEqual([
      ['Ortho', 'Lines and moves only horizontal / vertical (F8)'],
      ['Grid', 'Snap to the grid (F9)'],
      ['End', 'Snap to points and endpoints'],
      ['Mid', 'Snap to midpoints (adds a midpoint constraint)'],
      ['Int', 'Snap to intersections'],
      ['Quad', 'Snap to circle quadrants'],
      ['Align', 'Alignment guides to existing points'],
    ]);
    const was = S().options.snap.quad;
    click(snaps[5]);
    expect(S().options.snap.quad).toBe(!was);
  });
});

describe('top bar', () => {
  const titled = (t: string) => host.querySelector<HTMLButtonElement>(`[title="${t}"]`);

  it('has its buttons by title, undo enabled only with history, and the kernel pill', () => {
    mount(<TopBar />);
    expect(
      [
        'New (Ctrl+N)',
        'Open (Ctrl+O)',
        'Save (Ctrl+S)',
        'Undo (Ctrl+Z)',
        'Redo (Ctrl+Shift+Z)',
        'New design (Ctrl+N)',
        'Help & shortcuts',
      ].filter((t) => !titled(t)),
    ).toEqual([]);
    expect(text('.brand')).toBe('Korvel');
    expect(host.querySelector('.logo')!.getAttribute('src')).toBe('tavisk-logo.png');
    expect([titled('Undo (Ctrl+Z)')!.disabled, titled('Redo (Ctrl+Shift+Z)')!.disabled]).toEqual([true, true]);
    act(() => S().commit([sketchFeature('s1')]));
    expect([titled('Undo (Ctrl+Z)')!.disabled, titled('Redo (Ctrl+Shift+Z)')!.disabled]).toEqual([false, true]);
    click(titled('Undo (Ctrl+Z)')!);
    expect(S().features).toEqual([]);
    expect([titled('Undo (Ctrl+Z)')!.disabled, titled('Redo (Ctrl+Shift+Z)')!.disabled]).toEqual([true, false]);
    // the page runs outside the desktop program here
    expect(text('.pill')).toBe('Preview mode · kernel offline');
  });
});
