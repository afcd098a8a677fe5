import { describe, expect, it } from 'vitest';
import type { AsmDoc } from '../types';
import { asmDoc, joint, occ } from '../viewport/pointerFixture';
import { recordingActions } from './actionsFixture';
import { jointMenu, menuLabels, occMenu, viewMenu, type MenuItem } from './menus';

function doc(): AsmDoc {
  const d = asmDoc(
    [occ('A', { grounded: true }), occ('B', { hidden: true }), occ('L')],
    [joint('j1', 'rigid', 'B', 'A'), joint('j2', 'slider', 'L', 'A', { suppressed: true, values: [0] })],
  );
  d.components[2].source = { path: '/p/link.korvel', hash: 'h' };
  return d;
}

const pick = (m: ReturnType<typeof occMenu>, label: string) =>
  m.find((e): e is MenuItem => e !== 'sep' && e.label === label)!;

describe('assembly menus', () => {
  it.each([
    [
      'an embedded grounded occurrence',
      'A',
      [],
      ['Edit in Place', 'Rename', 'Unground', 'Move', 'Insert Another', 'Hide', '—', 'Delete'],
    ],
    [
      'a hidden occurrence',
      'B',
      [],
      ['Edit in Place', 'Rename', 'Ground', 'Move', 'Insert Another', 'Show', '—', 'Delete'],
    ],
    [
      'a linked occurrence',
      'L',
      [],
      ['Open Part', 'Break Link', 'Rename', 'Ground', 'Move', 'Insert Another', 'Hide', '—', 'Delete'],
    ],
    [
      'a linked occurrence changed on disk',
      'L',
      ['cL'],
      [
        'Open Part',
        'Update from File',
        'Break Link',
        'Rename',
        'Ground',
        'Move',
        'Insert Another',
        'Hide',
        '—',
        'Delete',
      ],
    ],
  ])('of %s', (_name, id, outdated, labels) => {
    expect(menuLabels(occMenu(doc(), id, outdated, recordingActions(), () => undefined))).toEqual(labels);
  });

  it('runs what an occurrence entry says', () => {
    const act = recordingActions();
    let renamed = 0;
    const m = occMenu(doc(), 'A', [], act, () => renamed++);
    for (const label of ['Unground', 'Hide', 'Move', 'Insert Another', 'Rename']) pick(m, label).run();
    expect(act.calls).toEqual([
      ['setGrounded', 'A', false],
      ['toggleHidden', 'A'],
      ['startMove', ['A']],
      ['copyOccurrence', 'A'],
    ]);
    expect(renamed).toBe(1);
  });

  it.each([
    ['a rigid joint', 'j1', ['Edit Joint', 'Rename', 'Suppress', '—', 'Delete']],
    [
      'a suppressed slider',
      'j2',
      ['Edit Joint', 'Drive Joint', 'Animate Joint', 'Rename', 'Unsuppress', '—', 'Delete'],
    ],
  ])('of %s', (_name, id, labels) => {
    expect(menuLabels(jointMenu(doc(), id, recordingActions(), () => undefined))).toEqual(labels);
  });

  it('drives and animates a joint from its menu', () => {
    const act = recordingActions();
    const m = jointMenu(doc(), 'j2', act, () => undefined);
    pick(m, 'Drive Joint').run();
    pick(m, 'Animate Joint').run();
    pick(m, 'Unsuppress').run();
    expect(act.calls).toEqual([
      ['startDrive', 'j2'],
      ['animateJoint', 'j2', 4],
      ['toggleSuppressJoint', 'j2'],
    ]);
  });

  it.each([
    ['empty space', null, ['New Component', 'Insert Part', 'Joint', 'Zoom All']],
    [
      'an embedded occurrence',
      'A',
      ['Edit in Place', 'Joint', 'Move', 'Unground', 'Insert Another', 'Hide', '—', 'Delete'],
    ],
    ['a linked occurrence', 'L', ['Open Part', 'Joint', 'Move', 'Ground', 'Insert Another', 'Hide', '—', 'Delete']],
  ])('of the view on %s', (_name, occId, labels) => {
    expect(menuLabels(viewMenu(doc(), occId, recordingActions()))).toEqual(labels);
  });
});
