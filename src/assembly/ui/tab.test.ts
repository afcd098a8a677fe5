import { describe, expect, it } from 'vitest';
import { allButtons, type Btn } from '../../environments/ribbon';
import { asmDoc, joint, occ } from '../viewport/pointerFixture';
import type { AsmSel, AsmTool } from '../viewport/host';
import { recordingActions } from './actionsFixture';
import { ASM_TOOL_INFO } from './tips';
import { assembleTab, componentTab } from './tab';

const sel = (...ids: string[]): AsmSel[] => ids.map((id) => ({ kind: id.startsWith('j') ? 'joint' : 'occ', id }));

function tab(
  occs = 2,
  selected: AsmSel[] = [],
  extra: { outdated?: string[]; tool?: AsmTool | null; grounded?: boolean } = {},
) {
  const list = ['A', 'B', 'C']
    .slice(0, occs)
    .map((id, i) => occ(id, { grounded: extra.grounded || i === 0, hidden: id === 'C' }));
  const doc = asmDoc(
    list,
    occs >= 2 ? [joint('j1', 'rigid', 'B', 'A'), joint('j2', 'revolute', 'B', 'A', { values: [0] })] : [],
  );
  const act = recordingActions();
  const panels = assembleTab({ doc, sel: selected, outdated: extra.outdated ?? [], tool: extra.tool ?? null }, act);
  const byLabel = (label: string): Btn => {
    const b = allButtons(panels).find((x) => x.label === label);
    if (!b) throw new Error(`no button ${label}`);
    return b;
  };
  return { panels, act, byLabel };
}

describe('the Assemble tab', () => {
  it('holds its panels and buttons in order', () => {
    const { panels } = tab();
    expect(panels.map((p) => p.title)).toEqual(['Component', 'Joint', 'Position', 'Inspect', 'Output']);
    expect(panels.map((p) => p.cols.map((c) => (Array.isArray(c) ? c.map((b) => b.label) : c.label)))).toEqual([
      ['New Component', 'Insert Part', ['Update', 'Insert Another', 'Delete']],
      ['Joint', ['As-built Joint', 'Drive Joints', 'Animate']],
      ['Move', ['Ground', 'Show All']],
      ['Bill of Materials', 'Interference'],
      ['Drawing', 'Export STEP', 'Render'],
    ]);
  });

  it.each([
    [
      'one occurrence',
      1,
      [],
      [
        'Joint',
        'As-built Joint',
        'Interference',
        'Insert Another',
        'Delete',
        'Move',
        'Ground',
        'Update',
        'Animate',
        'Show All',
      ],
    ],
    ['two and nothing selected', 2, [], ['Insert Another', 'Delete', 'Move', 'Ground', 'Update', 'Show All']],
    ['one occurrence selected', 2, sel('B'), ['Update', 'Show All']],
    ['two occurrences selected', 2, sel('A', 'B'), ['Insert Another', 'Update', 'Show All']],
    ['a joint selected', 2, sel('j1'), ['Insert Another', 'Move', 'Ground', 'Update', 'Show All']],
  ] as const)('with %s disables exactly what cannot run', (_name, n, selected, disabled) => {
    const { panels } = tab(n, [...selected]);
    const off = panels
      .flatMap((p) => p.cols.flat())
      .filter((b) => b.disabled)
      .map((b) => b.label);
    expect(off.sort()).toEqual([...disabled].sort());
  });

  it('counts the parts changed on disk on Update', () => {
    const b = tab(2, [], { outdated: ['cA', 'cB'] }).byLabel('Update (2)');
    expect(b.disabled).toBe(false);
  });

  it('lists the seven joint types under Joint and starts the chosen one', () => {
    const { byLabel, act } = tab();
    const menu = byLabel('Joint').menu!;
    expect(menu.map((b) => b.label)).toEqual([
      'Rigid Joint',
      'Revolute Joint',
      'Slider Joint',
      'Cylindrical Joint',
      'Pin-Slot Joint',
      'Planar Joint',
      'Ball Joint',
    ]);
    menu[4].run!();
    byLabel('As-built Joint').run!();
    expect(act.calls).toEqual([
      ['startJoint', 'pinSlot'],
      ['startJoint', 'rigid', true],
    ]);
  });

  it.each([
    ['the selected joint', sel('j1'), 'j1'],
    ['the first joint that can move', [], 'j2'],
  ] as const)('animates %s for 4 s', (_name, selected, id) => {
    const { byLabel, act } = tab(2, [...selected]);
    byLabel('Animate').run!();
    expect(act.calls).toEqual([['animateJoint', id, 4]]);
  });

  it('grounds the selection, and offers Unground once every selected one is grounded', () => {
    const mixed = tab(2, sel('A', 'B'));
    mixed.byLabel('Ground').run!();
    expect(mixed.act.calls).toEqual([
      ['setGrounded', 'A', true],
      ['setGrounded', 'B', true],
    ]);
    const all = tab(2, sel('A', 'B'), { grounded: true });
    all.byLabel('Unground').run!();
    expect(all.act.calls).toEqual([
      ['setGrounded', 'A', false],
      ['setGrounded', 'B', false],
    ]);
  });

  it('shows every hidden occurrence with Show All', () => {
    const { byLabel, act } = tab(3);
    byLabel('Show All').run!();
    expect(act.calls).toEqual([['toggleHidden', 'C']]);
  });

  it.each([
    ['Bill of Materials', { kind: 'bom' }],
    ['Move', { kind: 'move', occs: ['B'], before: asmDoc([]) }],
  ] as const)('marks %s while it runs', (label, tool) => {
    expect(tab(2, sel('B'), { tool: tool as AsmTool }).byLabel(label).active).toBe(true);
    expect(tab(2, sel('B')).byLabel(label).active).toBeFalsy();
  });

  it('gives every tool-tip key a text', () => {
    const keys = allButtons(tab().panels).flatMap((b) => (b.img ? [b.img] : []));
    expect(keys.filter((k) => !ASM_TOOL_INFO[k])).toEqual([]);
    expect(Object.keys(ASM_TOOL_INFO).filter((k) => !keys.includes(k))).toEqual([]);
  });
});

describe('the Component tab', () => {
  it('names the edited occurrence and returns to the assembly', () => {
    const act = recordingActions();
    const [panel] = componentTab('Bracket:1', act);
    expect(panel.title).toBe('Editing Bracket:1');
    (panel.cols[0] as Btn).run!();
    expect(act.calls).toEqual([['exitEdit']]);
  });
});
