// @vitest-environment jsdom
// The assembly browser and right panel rendered against the assembly store, with the operations recorded.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fire, mount, typeInto, unmount } from '../../components/domFixture';
import { useAsm } from '../store';
import { emptyAsmState, type AsmState } from '../store/state';
import type { AsmDoc } from '../types';
import { asmDoc, joint, occ } from '../viewport/pointerFixture';
import { recordingActions } from './actionsFixture';
import { AsmBrowser } from './AsmBrowser';
import { AsmPanel } from './AsmPanel';
import { ActionsContext } from './context';

/** Three bolts (one hidden) on a grounded linked plate, pinned by a revolute joint. */
function doc(): AsmDoc {
  const d = asmDoc(
    [
      occ('P', { comp: 'plate', name: 'Plate:1', grounded: true }),
      occ('B1', { comp: 'bolt', name: 'Bolt:1' }),
      occ('B2', { comp: 'bolt', name: 'Bolt:2', hidden: true }),
      occ('B3', { comp: 'bolt', name: 'Bolt:3' }),
    ],
    [joint('j1', 'revolute', 'B1', 'P', { name: 'Revolute1', values: [0] })],
  );
  d.components = [
    { id: 'plate', name: 'Plate', source: { path: '/parts/plate.korvel', hash: 'h' }, part: { features: [] } },
    { id: 'bolt', name: 'Bolt', part: { features: [], material: 'Brass' } },
  ];
  return d;
}

const body = (volume: number) => ({
  volume,
  area: 0,
  cog: [0, 0, 0],
  bbox: [0, 0, 0, 1, 1, 1],
  surface: false,
  key: '',
});
const results = {
  plate: { key: 'k', res: { features: [], bodies: [body(24000)], meshes: [] } },
  bolt: { key: 'k', res: { features: [], bodies: [body(1000)], meshes: [] } },
} as unknown as AsmState['results'];

let act = recordingActions();
const render = (view: React.ReactElement) =>
  mount(<ActionsContext.Provider value={act}>{view}</ActionsContext.Provider>);
const rows = () => [...document.querySelectorAll<HTMLElement>('.asm-browser .tree-row')];
const row = (text: string) => rows().find((r) => r.textContent?.startsWith(text))!;
const menuItems = () => [...document.querySelectorAll('.menu .menu-item')].map((b) => b.textContent);

beforeEach(() => {
  act = recordingActions();
  useAsm.setState({ ...emptyAsmState(), doc: doc(), results });
});
afterEach(unmount);

describe('the assembly browser', () => {
  it('lists the occurrences with their marks, then the joints', () => {
    render(<AsmBrowser />);
    expect(document.querySelector('.asm-browser .count')?.textContent).toBe('Assembly · 4 components');
    expect(rows().map((r) => r.textContent)).toEqual(['Plate:1', 'Bolt:1', 'Bolt:2', 'Bolt:3', 'Revolute1']);
    expect(row('Plate:1').title).toBe('Linked to /parts/plate.korvel');
    expect(row('Plate:1').querySelector('[title="Grounded"]')).not.toBeNull();
    expect(row('Bolt:2').classList.contains('rolled')).toBe(true);
    expect(row('Bolt:2').querySelector('.eye')?.getAttribute('title')).toBe('Show');
    expect(row('Revolute1').title).toBe('Revolute · Bolt:1 to Plate:1 · double-click to edit');
  });

  it('marks a failed rebuild and a part changed on disk', () => {
    useAsm.setState({
      results: { ...results, bolt: { key: 'k', res: null, error: 'Extrude1: no profile' } },
      outdated: ['plate'],
    });
    render(<AsmBrowser />);
    expect(row('Bolt:1').classList.contains('failed')).toBe(true);
    expect(row('Bolt:1').querySelector('[title="Extrude1: no profile"]')).not.toBeNull();
    expect(row('Plate:1').querySelector('[title="Changed on disk"]')).not.toBeNull();
    expect(row('Plate:1').title).toBe('Linked to /parts/plate.korvel - changed on disk, Update to get it');
  });

  it('selects, adds with Shift, edits in place, opens a linked part and hides by the eye', () => {
    useAsm.setState({ sel: [{ kind: 'occ', id: 'B1' }] });
    render(<AsmBrowser />);
    fire(row('Bolt:3'), 'click');
    fire(row('Bolt:3'), 'click', { shiftKey: true });
    fire(row('Bolt:1'), 'click', { ctrlKey: true });
    fire(row('Bolt:3'), 'dblclick');
    fire(row('Plate:1'), 'dblclick');
    fire(row('Bolt:2').querySelector('.eye')!, 'click');
    fire(row('Revolute1'), 'dblclick');
    expect(act.calls).toEqual([
      ['select', [{ kind: 'occ', id: 'B3' }]],
      [
        'select',
        [
          { kind: 'occ', id: 'B1' },
          { kind: 'occ', id: 'B3' },
        ],
      ],
      ['select', []],
      ['editInPlace', 'B3'],
      ['openPart', 'P'],
      ['toggleHidden', 'B2'],
      ['editJoint', 'j1'],
    ]);
  });

  it("selects alone on a right click, opens the occurrence's menu and renames from it", () => {
    render(<AsmBrowser />);
    fire(row('Bolt:3'), 'contextmenu', { clientX: 20, clientY: 30 });
    expect(act.calls).toEqual([['select', [{ kind: 'occ', id: 'B3' }]]]);
    expect(menuItems()).toEqual(['Edit in Place', 'Rename', 'Ground', 'Move', 'Insert Another', 'Hide', 'Delete']);
    expect(document.querySelectorAll('.menu .menu-sep')).toHaveLength(1);
    fire(
      [...document.querySelectorAll('.menu .menu-item')].find((b) => b.textContent === 'Rename')!,
      'click',
    );
    const field = document.querySelector<HTMLInputElement>('.asm-browser input.rename')!;
    expect(field.value).toBe('Bolt:3');
    typeInto(field, '  Screw:3  ', 'Enter');
    expect(act.calls.at(-1)).toEqual(['renameOcc', 'B3', 'Screw:3']);
    expect(document.querySelector('.asm-browser input.rename')).toBeNull();
  });

  it('tells what to do first in an empty assembly', () => {
    useAsm.setState({ doc: asmDoc([]) });
    render(<AsmBrowser />);
    expect(document.querySelector('.asm-empty')?.textContent).toBe(
      'Insert a saved part, or make a New Component here. Then join them with a Joint (J).',
    );
    expect([...document.querySelectorAll('.asm-empty b')].map((b) => b.textContent)).toEqual([
      'Insert',
      'New Component',
      'Joint',
    ]);
  });
});

describe("Update from File of one linked component's occurrence", () => {
  const updateEntry = () =>
    [...document.querySelectorAll<HTMLElement>('button')].find((b) => b.textContent === 'Update from File')!;
  it.each([
    [
      "the browser's menu",
      () => {
        render(<AsmBrowser />);
        fire(row('Plate:1'), 'contextmenu', { clientX: 20, clientY: 30 });
        return [...document.querySelectorAll<HTMLElement>('.menu .menu-item')].find(
          (b) => b.textContent === 'Update from File',
        )!;
      },
    ],
    [
      'the properties panel',
      () => {
        useAsm.setState({ sel: [{ kind: 'occ', id: 'P' }] });
        render(<AsmPanel />);
        return updateEntry();
      },
    ],
  ])('in %s updates that component alone, not every one out of date', (_where, open) => {
    useAsm.setState({ outdated: ['plate', 'wheel'] });
    fire(open(), 'click');
    expect(act.calls.at(-1)).toEqual(['updateLinked', ['plate']]);
  });
});

describe('the assembly panel', () => {
  it('counts hidden occurrences in the bill of materials', () => {
    useAsm.setState({ tool: { kind: 'bom' } });
    render(<AsmPanel />);
    expect(document.querySelector('.dialog-state')?.textContent).toBe('4 parts');
    const cells = [...document.querySelectorAll('.asm-bom tbody tr')].map((r) =>
      [...r.querySelectorAll('td')].map((td) => td.textContent),
    );
    expect(cells).toEqual([
      ['1', 'Plate', '1', 'Steel S235', '188.4 g'],
      ['2', 'Bolt', '3', 'Brass', '8.5 g'],
    ]);
    expect(document.querySelector('.asm-bom tbody tr')?.getAttribute('title')).toBe('/parts/plate.korvel · 24.00 cm³');
  });

  it('shows the summary, and the properties of the one selected occurrence', () => {
    render(<AsmPanel />);
    expect(document.querySelector('.stats')?.textContent).toBe('Components4Joints1');
    unmount();
    useAsm.setState({ sel: [{ kind: 'occ', id: 'P' }] });
    render(<AsmPanel />);
    expect(document.querySelector('.card-title')?.textContent).toBe('Plate:1linked part');
    expect(document.querySelector('[title="A linked part\'s material is set in its own file"]')?.textContent).toBe(
      'Steel S235',
    );
  });

  it('lists the interference hits and selects both parts of one', () => {
    useAsm.setState({ tool: { kind: 'interference', busy: false, hits: [{ a: 'B1', b: 'P', volume: 1500 }] } });
    render(<AsmPanel />);
    expect(document.querySelector('.dialog-state')?.textContent).toBe('1 found');
    const hit = document.querySelector('.asm-hit')!;
    expect(hit.textContent).toBe('Bolt:1 ↔ Plate:11.50 cm³');
    fire(hit, 'click');
    expect(act.calls).toEqual([
      [
        'select',
        [
          { kind: 'occ', id: 'B1' },
          { kind: 'occ', id: 'P' },
        ],
      ],
    ]);
  });
});
