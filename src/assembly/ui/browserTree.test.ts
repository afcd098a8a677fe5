import { describe, expect, it } from 'vitest';
import { asmDoc, joint, occ } from '../viewport/pointerFixture';
import { asmTree } from './browserTree';

function doc() {
  const d = asmDoc(
    [occ('A', { grounded: true }), occ('B', { hidden: true }), occ('L')],
    [joint('j1', 'pinSlot', 'B', 'A'), joint('j2', 'rigid', 'L', 'A', { suppressed: true })],
  );
  d.components[2].source = { path: '/p/link.korvel', hash: 'h' };
  return d;
}

describe('the assembly browser tree', () => {
  it('counts the occurrences in its title', () => {
    expect(asmTree(doc(), {}, {}, []).count).toBe('Assembly · 3 components');
    expect(asmTree(asmDoc([occ('A')]), {}, {}, []).count).toBe('Assembly · 1 component');
    expect(asmTree(asmDoc([]), {}, {}, []).count).toBe('Assembly · 0 components');
  });

  it('gives each occurrence its icon, badges and title', () => {
    const tree = asmTree(doc(), { cB: { error: 'Extrude1: no profile' } }, {}, ['cL']);
    expect(tree.occs).toEqual([
      {
        id: 'A',
        name: 'A:1',
        icon: 'component',
        grounded: true,
        outdated: false,
        error: null,
        hidden: false,
        title: 'Double-click to edit in place · right-click for more',
      },
      expect.objectContaining({ id: 'B', hidden: true, error: 'Extrude1: no profile', grounded: false }),
      expect.objectContaining({
        id: 'L',
        icon: 'link',
        outdated: true,
        title: 'Linked to /p/link.korvel - changed on disk, Update to get it',
      }),
    ]);
    expect(asmTree(doc(), {}, {}, []).occs[2].title).toBe('Linked to /p/link.korvel');
  });

  it('titles a joint by its ends, or by its problem', () => {
    const tree = asmTree(doc(), {}, { j2: 'Over-constrained' }, []);
    expect(tree.joints).toEqual([
      {
        id: 'j1',
        name: 'j1',
        type: 'pinSlot',
        problem: null,
        suppressed: false,
        title: 'Pin-Slot · B:1 to A:1 · double-click to edit',
      },
      { id: 'j2', name: 'j2', type: 'rigid', problem: 'Over-constrained', suppressed: true, title: 'Over-constrained' },
    ]);
  });
});
