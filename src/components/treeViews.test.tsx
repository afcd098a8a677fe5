// @vitest-environment jsdom
// The model browser and the timeline rendered against the part store: clicks, double-clicks, context menus and renaming.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { extrude, resetStore, resultWith, sketchFeature, workPoint } from '../model/store/storeFixture';
import { commandChanged } from '../model/store/inPlace';
import type { Feature } from '../model/types';
import { Browser } from './Browser';
import { registerEnvironment } from '../environments/registry';
import { meshEnvironment } from '../mesh/environment';
import { formEnvironment } from '../form/environment';
import { fire, mount as mountInto, unmount } from './domFixture';
import { Timeline } from './Timeline';

const S = () => useStore.getState();
let host: HTMLDivElement;
const mount = (el: React.ReactElement) => void (host = mountInto(el));

/** Types into a controlled input as the user would, then presses a key in it. */
function typeInto(input: HTMLInputElement, text: string, key: string): void {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  act(() => {
    input.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  });
}

const menuItems = () => [...document.querySelectorAll('.menu .menu-item')].map((b) => b.textContent);
const choose = (label: string) => {
  const item = [...document.querySelectorAll<HTMLButtonElement>('.menu .menu-item')].find(
    (b) => b.textContent === label,
  );
  if (!item) throw new Error(`no menu item ${label}`);
  fire(item, 'click');
};

beforeEach(() => {
  resetStore();
  const fillet = { id: 'f1', name: 'Fillet1', type: 'fillet', radius: 1, edges: [] } as Feature;
  S().commit([sketchFeature('s1'), extrude('e1', 's1'), workPoint('w1'), fillet]);
  S().setResult(resultWith(2, [{ id: 's1' }, { id: 'e1' }, { id: 'w1' }, { id: 'f1' }]), false);
});

afterEach(unmount);

describe('timeline', () => {
  const feat = (id: string) => host.querySelector(`.tl-feat[data-id="${id}"]`)!;

  it('a click toggles the selection; a double-click edits, except a rolled-back feature', () => {
    mount(<Timeline />);
    fire(feat('e1'), 'click');
    expect(S().featureSel).toBe('e1');
    fire(feat('e1'), 'click');
    expect(S().featureSel).toBeNull();
    act(() => S().setMarker(2));
    fire(feat('f1'), 'dblclick');
    expect(S().command).toBeNull();
    fire(feat('e1'), 'dblclick');
    expect(S().command?.editId).toBe('e1');
  });

  it('greys the features at and after the marker and puts the marker before them', () => {
    mount(<Timeline />);
    act(() => S().setMarker(2));
    const states = [...host.querySelectorAll('.tl-strip > *')].map((el) =>
      el.classList.contains('tl-marker')
        ? '|'
        : `${el.getAttribute('data-id')}${el.classList.contains('rolled') ? '-' : ''}`,
    );
    expect(states).toEqual(['s1', 'e1', '|', 'w1-', 'f1-']);
  });

  it('the step buttons move the marker and stop at both ends', () => {
    mount(<Timeline />);
    const btn = (title: string) => host.querySelector(`button[title="${title}"]`)!;
    fire(btn('Step forward'), 'click');
    expect(S().marker).toBeNull();
    fire(btn('Step back'), 'click');
    expect(S().marker).toBe(3);
    fire(btn('Beginning'), 'click');
    fire(btn('Step back'), 'click');
    expect(S().marker).toBe(0);
    fire(btn('End'), 'click');
    expect(S().marker).toBeNull();
  });

  it('the context menu suppresses, rolls the marker and deletes', () => {
    mount(<Timeline />);
    fire(feat('e1'), 'contextmenu', { clientX: 300, clientY: 400 });
    expect(menuItems()).toEqual(['Edit Feature', 'Roll History Marker Here', 'Suppress', 'Delete']);
    choose('Suppress');
    expect(S().features[1].suppressed).toBe(true);
    fire(feat('e1'), 'contextmenu', { clientX: 300, clientY: 400 });
    expect(menuItems()).toContain('Unsuppress');
    choose('Roll History Marker Here');
    expect(S().marker).toBe(1);
    fire(feat('w1'), 'contextmenu');
    choose('Delete');
    expect(S().features.map((f) => f.id)).toEqual(['s1', 'e1', 'f1']);
  });

  it('shows the empty hint without features', () => {
    act(() => S().newDocument());
    mount(<Timeline />);
    expect(host.querySelector('.tl-empty')!.textContent).toBe('Timeline · features appear here as you model');
  });
});

describe('model browser', () => {
  const row = (id: string) => host.querySelector(`.tree-row[data-id="${id}"]`)!;
  const folderRows = (title: string) =>
    [
      ...host.querySelectorAll(
        `.folder[data-folder="${title}"] > .tree-row, .folder[data-folder="${title}"] > .eop-row`,
      ),
    ].map((el) => el.getAttribute('data-id') ?? el.textContent);

  it('sorts features into folders with End of Part before the first rolled-back feature', () => {
    mount(<Browser />);
    expect(folderRows('Sketches')).toEqual(['s1']);
    expect(folderRows('Construction')).toEqual(['w1']);
    expect(folderRows('Features')).toEqual(['e1', 'f1', 'End of Part']);
    act(() => S().setMarker(2));
    expect(folderRows('Features')).toEqual(['e1', 'End of Part', 'f1']);
    expect(host.querySelector('.browser-head .count')!.textContent).toBe('2 bodies');
  });

  it('renames through the context menu; an empty name keeps the old one', () => {
    mount(<Browser />);
    fire(row('e1'), 'contextmenu');
    expect(menuItems()).toEqual(['Edit', 'Rename', 'Move End of Part Here', 'Suppress', 'Delete']);
    choose('Rename');
    typeInto(host.querySelector<HTMLInputElement>('input.rename')!, '   ', 'Enter');
    expect(S().features[1].name).toBe('e1');
    fire(row('e1'), 'contextmenu');
    choose('Rename');
    typeInto(host.querySelector<HTMLInputElement>('input.rename')!, 'Boss', 'Enter');
    expect(S().features[1].name).toBe('Boss');
  });

  it('while a sketch is open "Move End of Part Here" is missing', () => {
    mount(<Browser />);
    act(() => S().editFeature('s1'));
    fire(row('e1'), 'contextmenu');
    expect(menuItems()).toEqual(['Edit', 'Rename', 'Suppress', 'Delete']);
  });

  it('double-clicking a rolled-back feature edits it', () => {
    mount(<Browser />);
    act(() => S().setMarker(1));
    fire(row('f1'), 'dblclick');
    expect(S().command?.editId).toBe('f1');
  });

  it('hides bodies by their eye and brings all back with "Show all bodies"', () => {
    mount(<Browser />);
    const eyes = () => [...host.querySelectorAll<HTMLButtonElement>('.folder[data-folder="Bodies"] .tree-row .eye')];
    fire(eyes()[0], 'click');
    fire(eyes()[1], 'click');
    expect(S().hiddenBodies).toEqual([0, 1]);
    fire(host.querySelector('.folder[data-folder="Bodies"] .folder-row .eye[title="Show all bodies"]')!, 'click');
    expect(S().hiddenBodies).toEqual([]);
  });

  it('a sketch row toggles its visibility; the feature click toggles the selection', () => {
    mount(<Browser />);
    fire(row('s1').querySelector('.eye')!, 'click');
    expect((S().features[0] as { hidden?: boolean }).hidden).toBe(true);
    fire(row('f1'), 'click');
    expect(S().featureSel).toBe('f1');
    expect(row('f1').classList.contains('selected')).toBe(true);
  });

  it('marks a failed feature with its error as the tool tip', () => {
    act(() => S().setResult(resultWith(1, [{ id: 'e1', ok: false, error: 'extrude failed' }]), false));
    mount(<Browser />);
    expect(row('e1').getAttribute('title')).toBe('extrude failed');
    expect(row('e1').classList.contains('failed')).toBe(true);
  });
  const folderHead = (title: string) => host.querySelector(`.folder[data-folder="${title}"] > .folder-row`)!;
  const labels = (title: string) =>
    [...host.querySelectorAll(`.folder[data-folder="${title}"] > .tree-row .label`)].map((el) => el.textContent);

  it('Document Settings opens closed and names the units, the design kind and the material; its rows act', () => {
    mount(<Browser />);
    expect(labels('Document Settings')).toEqual([]);
    fire(folderHead('Document Settings'), 'click');
    expect(labels('Document Settings')).toEqual(['Units: mm, g', 'Part Design', `Material: ${S().material}`]);
    act(() => {
      S().setUnits('in');
      S().setEnv('sheet');
    });
    expect(labels('Document Settings')).toEqual(['Units: inch, lb', 'Sheet Metal Design', `Material: ${S().material}`]);
    const rows = host.querySelectorAll('.folder[data-folder="Document Settings"] > .tree-row');
    fire(rows[0], 'click');
    expect(S().dialog).toBe('docSettings');
    act(() => S().startCommand('fillet'));
    fire(rows[2], 'click');
    expect([S().panel, S().command]).toEqual(['props', null]);
  });

  it('Origin opens closed with the three planes; a double-click sketches on one', () => {
    mount(<Browser />);
    expect(labels('Origin')).toEqual([]);
    fire(folderHead('Origin'), 'click');
    expect(labels('Origin')).toEqual(['XY Plane', 'XZ Plane', 'YZ Plane']);
    fire(host.querySelectorAll('.folder[data-folder="Origin"] > .tree-row')[0], 'dblclick');
    expect(S().mode).toBe('sketch');
  });

  it.each([
    ['Sketches', 'sketches', 'Hide all sketches', 'Show sketches'],
    ['Construction', 'workFeatures', 'Hide all work features', 'Show work features'],
  ] as const)('the %s eye hides and shows them all', (folder, setting, hide, show) => {
    mount(<Browser />);
    const eye = () => host.querySelector(`.folder[data-folder="${folder}"] > .folder-row .eye`)!;
    expect(eye().getAttribute('title')).toBe(hide);
    fire(eye(), 'click');
    expect(S().view[setting]).toBe(false);
    expect(eye().getAttribute('title')).toBe(show);
  });

  it('End of Part, the bodies and the empty part carry their texts', () => {
    mount(<Browser />);
    expect(host.querySelector('.eop-row')!.getAttribute('title')).toBe(
      'End of Part · features below are rolled back (drag the timeline marker or use the context menu)',
    );
    const bodies = [...host.querySelectorAll('.folder[data-folder="Bodies"] > .tree-row')];
    expect(bodies.map((b) => b.querySelector('.label')!.textContent)).toEqual(['Body 1', 'Body 2']);
    expect(bodies[0].getAttribute('title')).toMatch(/^\d+\.\d{2} cm³ · right-click: move \/ hide$/);
    act(() => S().commit([]));
    expect(host.querySelector('.browser-hint')!.textContent).toBe(
      'Start with Start 2D Sketch (S), pick a plane, draw a profile, then Extrude (E).',
    );
    expect([...host.querySelectorAll('.browser-hint b')].map((b) => b.textContent)).toEqual([
      'Start 2D Sketch',
      'Extrude',
    ]);
  });
  // Mended fault: the sheet-metal and mesh workspaces suggested Extrude, a tool of another tab.
  it.each([
    [
      'model',
      'Start with Start 2D Sketch (S), pick a plane, draw a profile, then Extrude (E).',
      ['Start 2D Sketch', 'Extrude'],
    ],
    ['sheet', 'Start with Start 2D Sketch (S), pick a plane, draw a profile, then Face.', ['Start 2D Sketch', 'Face']],
    [
      'mesh',
      'Start with Import Mesh, then Repair and Fill Holes, then Mesh to Solid.',
      ['Import Mesh', 'Repair', 'Fill Holes', 'Mesh to Solid'],
    ],
    // Mended fault: the Form environment sent the user to Start 2D Sketch and Extrude, tools it does not show
    [
      'form',
      'Start with a shape on the Form tab (Box, Sphere…), shape it, then Finish Form.',
      ['Form', 'Box', 'Sphere', 'Finish Form'],
    ],
  ] as const)("an empty part's hint in the %s workspace names its own tools", (env, text, tools) => {
    act(() => {
      S().commit([]);
      S().setEnv(env);
    });
    const offs = [registerEnvironment(meshEnvironment()), registerEnvironment(formEnvironment())];
    try {
      mount(<Browser />);
      expect(host.querySelector('.browser-hint')!.textContent).toBe(text);
      expect([...host.querySelectorAll('.browser-hint b')].map((b) => b.textContent)).toEqual(tools);
    } finally {
      offs.forEach((off) => off());
    }
  });

  it('the context menu of a body hides it, moves it, and shows all once some are hidden', () => {
    mount(<Browser />);
    const body = (i: number) => host.querySelectorAll('.folder[data-folder="Bodies"] > .tree-row')[i];
    fire(body(1), 'contextmenu');
    expect(menuItems()).toEqual(['Hide', 'Move Body']);
    choose('Hide');
    expect(S().hiddenBodies).toEqual([1]);
    expect(body(1).classList.contains('hidden')).toBe(true);
    fire(body(1), 'contextmenu');
    expect(menuItems()).toEqual(['Show', 'Move Body', 'Show All Bodies']);
    choose('Move Body');
    expect(S().command?.kind).toBe('moveBody');
    expect((S().command?.draft as { body?: number }).body).toBe(1);
    // the body clicked is where the command starts, no change of the user's to save or lose
    expect(commandChanged(S())).toBe(false);
    fire(body(0), 'contextmenu');
    const move = [...document.querySelectorAll<HTMLButtonElement>('.menu .menu-item')].find(
      (b) => b.textContent === 'Move Body',
    )!;
    expect(move.disabled).toBe(true);
  });
});
