// The Form tab's groups and buttons, what they run and when they are lit, and the session's keys.
import { beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { allButtons, type Btn, type Column } from '../environments/ribbon';
import { resetStore } from '../model/store/storeFixture';
import { useStore } from '../model/store';
import { FormTab } from './FormTab';
import { formActions, initialForm, useForm } from './store';
import { formKeys } from './view/keys';
import { hasIcon } from '../components/ui/Icons';
import { FORM_ICONS, registerFormIcons } from './icons';

const F = () => useForm.getState();
const labels = (c: Column) => (Array.isArray(c) ? c.map((b) => b.label) : [c.label]);
const btn = (label: string): Btn => allButtons(FormTab()).find((b) => b.label === label)!;

beforeEach(() => {
  resetStore();
  useForm.setState(initialForm());
  formActions.start();
});

describe('the Form tab', () => {
  it('has its groups and buttons in order, stacked in columns', () => {
    expect(FormTab().map((p) => [p.title, p.cols.map(labels)])).toEqual([
      ['Create', [['Box'], ['Plane', 'Cylinder', 'Sphere'], ['Torus', 'Quadball', 'Face']]],
      [
        'Modify',
        [
          ['Edit Form'],
          ['Insert Edge', 'Subdivide', 'Bridge'],
          ['Fill Hole', 'Weld Vertices', 'Delete'],
          ['Crease', 'Uncrease', 'Flatten'],
        ],
      ],
      ['Symmetry', [['Mirror X', 'Mirror Y', 'Mirror Z'], ['Clear Symmetry']]],
      ['Utilities', [['Box Display', 'Smooth Display']]],
      ['Finish', [['Finish Form']]],
    ]);
    expect(btn('Delete')).toMatchObject({ icon: 'trash', key: 'Del' });
    expect(btn('Box Display').key).toBe('Alt+1');
    expect(btn('Smooth Display').key).toBe('Alt+3');
  });

  it('draws every button with a registered icon', () => {
    const off = registerFormIcons();
    onTestFinished(off);
    for (const b of allButtons(FormTab())) expect(hasIcon(b.icon), b.label).toBe(true);
    for (const name of Object.keys(FORM_ICONS)) expect(hasIcon(name)).toBe(true);
  });

  it('lights the primitive being placed, then the face tool, then Edit Form', () => {
    expect(btn('Box').active).toBe(true);
    expect(btn('Edit Form').active).toBe(false);
    btn('Sphere').run!();
    expect(btn('Sphere').active).toBe(true);
    expect(btn('Box').active).toBe(false);
    btn('Face').run!();
    expect(btn('Face').active).toBe(true);
    useForm.setState({ filter: 'edge' });
    btn('Edit Form').run!();
    expect(F().tool).toBeNull();
    expect(F().filter).toBe('all');
    expect(btn('Edit Form').active).toBe(true);
  });

  it('toggles each mirror, lights those that are on, and clears them all', () => {
    formActions.okTool();
    btn('Mirror X').run!();
    btn('Mirror Z').run!();
    expect(F().sym.mirror).toEqual([true, false, true]);
    expect([btn('Mirror X').active, btn('Mirror Y').active, btn('Mirror Z').active]).toEqual([true, false, true]);
    btn('Mirror X').run!();
    expect(F().sym.mirror).toEqual([false, false, true]);
    formActions.setSym({ mirror: [true, true, true], circular: 6 });
    btn('Clear Symmetry').run!();
    expect(F().sym).toEqual({ mirror: [false, false, false] });
  });

  it('switches the display and lights the one shown', () => {
    btn('Box Display').run!();
    expect(F().display).toBe('box');
    expect([btn('Box Display').active, btn('Smooth Display').active]).toEqual([true, false]);
  });

  it('Finish Form finishes the session', () => {
    btn('Finish Form').run!();
    expect(F().active).toBe(false);
    expect(useStore.getState().features).toHaveLength(1);
  });

  it.each([
    ['Insert Edge', 'Select an edge: a new edge loop is inserted across it'],
    ['Subdivide', 'Select faces to subdivide'],
    ['Bridge', 'Select two runs of open edges with the same number of edges'],
    ['Fill Hole', 'Select an open edge (or vertex) of the hole to fill'],
    ['Weld Vertices', 'Select two or more vertices to weld'],
    ['Delete', 'Select vertices, edges or faces to delete'],
    ['Crease', 'Select edges to crease'],
    ['Uncrease', 'Select edges to uncrease'],
    ['Flatten', 'Select faces or three or more vertices to flatten'],
  ])('%s with nothing selected says what it needs and changes nothing', (label, text) => {
    formActions.okTool();
    const cage = F().cage;
    btn(label).run!();
    expect(useStore.getState().message).toEqual({ text, level: 'error' });
    expect(F().cage).toBe(cage);
    expect(F().past).toHaveLength(1);
  });
});

describe('the session keys', () => {
  const key = (k: string, mods: { ctrl?: boolean; shift?: boolean; alt?: boolean; meta?: boolean } = {}) => ({
    key: k,
    ctrlKey: !!mods.ctrl,
    metaKey: !!mods.meta,
    shiftKey: !!mods.shift,
    altKey: !!mods.alt,
  });
  const spyActions = () => {
    const calls: string[] = [];
    const actions = Object.fromEntries(
      Object.entries(formActions).map(([name, fn]) => [
        name,
        (...args: unknown[]) => {
          calls.push(args.length ? `${name}(${JSON.stringify(args)})` : name);
          return (fn as (...a: unknown[]) => unknown)(...args);
        },
      ]),
    ) as typeof formActions;
    return { calls, actions };
  };

  it.each([
    [key('z', { ctrl: true }), ['undo']],
    [key('z', { meta: true }), ['undo']],
    [key('Z', { ctrl: true, shift: true }), ['redo']],
    [key('y', { ctrl: true }), ['redo']],
    [key('a', { ctrl: true }), ['selectAll']],
    [key('1', { alt: true }), ['setDisplay(["box"])']],
    [key('3', { alt: true }), ['setDisplay(["smooth"])']],
    [key('Delete'), ['deleteSel']],
    [key('Backspace'), ['deleteSel']],
    [key('Enter'), ['okTool']],
    [key('Escape'), ['cancelTool']],
  ])('%j runs %j and is used', (e, expected) => {
    const { calls, actions } = spyActions();
    expect(formKeys(e, actions)).toBe(true);
    expect(calls).toEqual(expected);
  });

  it.each([[key('s', { ctrl: true })], [key('o', { meta: true })], [key('2', { alt: true })], [key('q')]])(
    '%j is left to the rest of the program',
    (e) => {
      const { calls, actions } = spyActions();
      expect(formKeys(e, actions)).toBe(false);
      expect(calls).toEqual([]);
    },
  );

  it('Escape closes the tool, then clears the selection, then only says how to leave', () => {
    vi.useFakeTimers();
    formKeys(key('Escape'));
    expect(F().tool).toBeNull();
    formActions.selectAll();
    formKeys(key('Escape'));
    expect(F().sel.faces).toEqual([]);
    formKeys(key('Escape'));
    expect(useStore.getState().message?.text).toBe('Click Finish Form to leave the form');
    expect(F().active).toBe(true);
    vi.useRealTimers();
  });

  it('Enter without a primitive being placed is left alone', () => {
    formActions.cancelTool();
    expect(formKeys(key('Enter'))).toBe(false);
  });
});
