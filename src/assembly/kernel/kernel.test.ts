import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Feature } from '../../model/types';
import type { AsmDoc, Occurrence } from '../types/records';
import type { AssemblyHost } from './bridge';

const api = vi.hoisted(() => ({ kernel: true, path: null as string | null, answers: [] as (string | Error)[] }));
const calls: { kind: string; body: unknown }[] = [];
vi.mock('../../kernel/api', () => ({
  hasKernel: () => api.kernel,
  // an export's dialog, before its own questions (none here: the desktop dialog asks, no tab has the file)
  bareSaveDialog: async () => api.path,
  inDesktopWindow: () => true,
  fileIdentity: async (path: string) => path,
  // the export's steps, which the core tells while it writes (none here)
  listen: () => () => {},
}));
vi.mock('../../kernel/assembly', () => ({
  assemblyCall: async (kind: string, body: string) => {
    calls.push({ kind, body: JSON.parse(body) });
    const a = api.answers.shift();
    if (a instanceof Error) throw a;
    return a ?? '[]';
  },
}));

const { buildAssemblyRequest, rigid, transform3x4 } = await import('./request');
const { checkInterference, exportAssemblyStep, projectAssembly, NO_PARTS_YET } = await import('./bridge');

const f = (id: string) => ({ id, name: id, type: 'extrude' }) as unknown as Feature;
const I = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const moved = (x: number, y: number, z: number) => [...I.slice(0, 12), x, y, z, 1];
const occ = (id: string, comp: string, extra: Partial<Occurrence> = {}): Occurrence => ({
  id,
  comp,
  name: `${comp}:${id}`,
  T: I,
  ...extra,
});

function assembly(): AsmDoc {
  return {
    components: [
      { id: 'hidden', name: 'Hidden', part: { features: [f('h1')] } },
      {
        id: 'bracket',
        name: 'Bracket',
        part: { features: [f('e1'), f('e2'), f('e3')], marker: 2, appearances: { e1: 'aluRed', '1': 'chrome' } },
      },
      { id: 'pin', name: 'Pin', part: { features: [f('p1')] } },
    ],
    occurrences: [
      occ('o1', 'bracket', { T: moved(10, 20, 30) }),
      occ('o2', 'hidden', { hidden: true }),
      occ('o3', 'pin'),
      occ('o4', 'bracket', { hidden: true }),
      occ('o5', 'bracket'),
    ],
    joints: [],
  };
}

describe('the request of an assembly', () => {
  it('sends each visible component once and each visible occurrence as an instance', () => {
    const req = buildAssemblyRequest(assembly(), { bracket: [{ key: 'e1' }, { key: 'e1#2' }, { key: 'e3' }] });
    expect(req.parts.map((p) => p.name)).toEqual(['Bracket', 'Pin']);
    expect(req.insts.map((i) => [i.part, i.name])).toEqual([
      [0, 'bracket:o1'],
      [1, 'pin:o3'],
      [0, 'bracket:o5'],
    ]);
    expect(req.occs).toEqual(['o1', 'o3', 'o5']);
    expect(req.insts[0].m).toEqual([1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30]);
  });

  it('cuts the feature list at the marker and names and colours the bodies of the last rebuild', () => {
    const req = buildAssemblyRequest(assembly(), { bracket: [{ key: 'e1' }, { key: 'e1#2' }, { key: 'e3' }] });
    const bracket = req.parts[0];
    expect(JSON.parse(bracket.doc).features.map((x: Feature) => x.id)).toEqual(['e1', 'e2']);
    expect(bracket.names).toEqual(['Body1', 'Body2', 'Body3']);
    // by key first (red anodized 0xa31f2a), else by index (chrome 0xf4f6f8), else none
    expect(bracket.colors).toEqual([[0xa3 / 255, 0x1f / 255, 0x2a / 255], [0xf4 / 255, 0xf6 / 255, 0xf8 / 255], null]);
    expect(req.parts[1]).toMatchObject({ names: [], colors: [] });
  });

  it('writes the rows of the column-major placement', () => {
    const T = Array.from({ length: 16 }, (_, i) => i);
    expect(transform3x4(T)).toEqual([0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14]);
  });

  it('sends a turned placement rounded to 10 decimals as an exact rotation, which the kernel takes as no scaling', () => {
    const c = Math.round(Math.SQRT1_2 * 1e10) / 1e10;
    const T = [c, c, 0, 0, -c, c, 0, 0, 0, 0, 1, 0, 5, -7, 9, 1];
    const doc = {
      components: [{ id: 'c', name: 'C', part: { features: [] } }],
      occurrences: [{ id: 'o', comp: 'c', name: 'C:1', T }],
      joints: [],
    } as AsmDoc;
    const m = buildAssemblyRequest(doc, {}).insts[0].m;
    const det =
      m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
    expect(Math.abs(det - 1)).toBeLessThan(1e-14);
    m.forEach((v, i) => expect(v).toBeCloseTo(transform3x4(T)[i], 9));
    expect(rigid(T).slice(12)).toEqual([5, -7, 9, 1]);
  });
});

describe('the bridge', () => {
  const toasts: [string, string | undefined][] = [];
  const panel = { open: false, hits: null as unknown, selected: [] as string[] };
  let doc = assembly();
  let host: AssemblyHost;

  beforeEach(() => {
    toasts.length = 0;
    calls.length = 0;
    api.kernel = true;
    api.path = '/out/rig.step';
    api.answers = [];
    doc = assembly();
    Object.assign(panel, { open: false, hits: null, selected: [] });
    host = {
      snapshot: () => ({ doc, bodies: {}, name: 'Rig' }),
      toast: (text, level) => toasts.push([text, level]),
      openInterference: () => Object.assign(panel, { open: true, hits: null }),
      interferenceOpen: () => panel.open,
      showInterference: (hits) => (panel.hits = hits),
      closeInterference: () => (panel.open = false),
      select: (ids) => (panel.selected = ids),
    };
  });

  it('exports to the chosen path and counts parts and components', async () => {
    api.answers = ['{}'];
    await exportAssemblyStep(host);
    expect(calls).toHaveLength(1);
    expect(calls[0].kind).toBe('export');
    expect(Object.keys(calls[0].body as object)).toEqual(['parts', 'insts', 'name', 'path']);
    expect(calls[0].body).toMatchObject({ name: 'Rig', path: '/out/rig.step' });
    expect(toasts).toEqual([['Exported rig.step (2 parts, 3 components)', undefined]]);
  });

  it.each([
    ['outside the desktop app', () => (api.kernel = false), [['Export needs the desktop app', 'error']]],
    [
      'without a visible occurrence',
      () => doc.occurrences.forEach((o) => (o.hidden = true)),
      [['Nothing to export', 'error']],
    ],
    ['when the dialog is cancelled', () => (api.path = null), []],
    [
      'when the core refuses',
      () => (api.answers = [new Error('could not write the STEP file')]),
      [['Export failed: could not write the STEP file', 'error']],
    ],
  ])('export %s', async (_label, arrange, expected) => {
    arrange();
    await exportAssemblyStep(host);
    expect(toasts).toEqual(expected);
  });

  it('maps interference hits to occurrences, shows them and selects both of every hit', async () => {
    api.answers = ['[{"a":0,"b":2,"volume":12.5},{"a":1,"b":2,"volume":3}]'];
    await checkInterference(host);
    expect(calls[0]).toMatchObject({ kind: 'interference' });
    expect(Object.keys(calls[0].body as object)).toEqual(['parts', 'insts']);
    expect(panel.hits).toEqual([
      { a: 'o1', b: 'o5', volume: 12.5 },
      { a: 'o3', b: 'o5', volume: 3 },
    ]);
    expect(panel.selected).toEqual(['o1', 'o5', 'o3', 'o5']);
  });

  it('leaves a panel closed meanwhile closed, and still selects the hits', async () => {
    api.answers = ['[{"a":0,"b":1,"volume":1}]'];
    const running = checkInterference(host);
    panel.open = false;
    await running;
    expect(panel.hits).toBeNull();
    expect(panel.selected).toEqual(['o1', 'o3']);
  });

  it.each([
    ['with one visible component', () => doc.occurrences.splice(1), 'Interference needs two components'],
    ['outside the desktop app', () => (api.kernel = false), 'Interference needs the desktop app'],
  ])('refuses an interference check %s', async (_label, arrange, text) => {
    arrange();
    await checkInterference(host);
    expect(toasts).toEqual([[text, 'error']]);
    expect(calls).toHaveLength(0);
    expect(panel.open).toBe(false);
  });

  it('closes the panel when the check fails', async () => {
    api.answers = [new Error('kernel error')];
    await checkInterference(host);
    expect(toasts).toEqual([['Interference check failed: kernel error', 'error']]);
    expect(panel.open).toBe(false);
  });

  it('projects drawing views of the visible parts, or fails every view without a call when none is visible', async () => {
    const views = [{ dir: [0, 0, 1] as [number, number, number], x: [1, 0, 0] as [number, number, number] }];
    api.answers = ['[{"lines":[[0,[[0,0],[1,0]]]],"error":null}]'];
    expect(await projectAssembly(host, views)).toEqual([
      {
        lines: [
          [
            0,
            [
              [0, 0],
              [1, 0],
            ],
          ],
        ],
        error: null,
      },
    ]);
    expect(calls[0]).toMatchObject({ kind: 'project', body: { views } });
    doc.occurrences.forEach((o) => (o.hidden = true));
    expect(await projectAssembly(host, [...views, ...views])).toEqual([
      { lines: [], error: NO_PARTS_YET },
      { lines: [], error: NO_PARTS_YET },
    ]);
    expect(calls).toHaveLength(1);
  });
});
