import { beforeEach, describe, expect, it, vi } from 'vitest';

const bridge = vi.hoisted(() => ({
  present: true,
  sent: [] as [string, Record<string, unknown>][],
  answer: null as unknown,
}));
vi.mock('./api', () => ({
  hasKernel: () => bridge.present,
  invoke: async (command: string, args: Record<string, unknown>) => {
    bridge.sent.push([command, args]);
    if (bridge.answer instanceof Error) throw bridge.answer;
    return bridge.answer;
  },
}));

import { exportModel, projectViews, rebuild } from './rebuild';
import { bundle } from './bundleFixture';
import type { Feature } from '../model/types';

const wp = (id: string): Feature => ({ id, name: id, type: 'workPoint', point: [0, 0, 0] });

beforeEach(() => {
  bridge.present = true;
  bridge.sent = [];
  bridge.answer = null;
});

describe('rebuild', () => {
  it('answers every feature ok with nothing built outside the desktop program, calling nothing', async () => {
    bridge.present = false;
    expect(await rebuild([wp('a'), wp('b')])).toEqual({
      features: [
        { id: 'a', ok: true },
        { id: 'b', ok: true },
      ],
      bodies: [],
      meshes: [],
    });
    expect(bridge.sent).toEqual([]);
  });

  it('sends the kernel document and parses the bundle', async () => {
    bridge.answer = bundle({ features: [{ id: 'a', ok: true }], bodies: [] }, []);
    const r = await rebuild([wp('a')]);
    expect(r.features).toEqual([{ id: 'a', ok: true }]);
    expect(bridge.sent[0][0]).toBe('rebuild');
    expect(JSON.parse(bridge.sent[0][1].doc as string).features.map((f: Feature) => f.id)).toEqual(['a']);
  });

  it.each([
    [
      'a rejection, with its text',
      new Error('document error: expected value at line 1 column 1'),
      'document error: expected value at line 1 column 1',
    ],
    ['an answer that is not bytes', { features: [] }, 'the rebuild answer is not a byte buffer'],
  ])('rejects on %s', async (_n, answer, text) => {
    bridge.answer = answer;
    await expect(rebuild([wp('a')])).rejects.toThrow(text);
  });
});

describe('the other commands fed a kernel document', () => {
  it('sends project_views with the document and the views', async () => {
    bridge.answer = [{ lines: [], error: null }];
    const views = [{ dir: [0, 0, 1] as [number, number, number], x: [1, 0, 0] as [number, number, number] }];
    expect(await projectViews([wp('a')], views)).toEqual([{ lines: [], error: null }]);
    expect(bridge.sent[0][1].views).toEqual(views);
  });

  it('sends every optional export argument, absent ones as null', async () => {
    await exportModel([wp('a')], '/tmp/a.step', 'step', { name: 'Part1' });
    expect(Object.keys(bridge.sent[0][1])).toEqual(['doc', 'path', 'format', 'name', 'names', 'colors']);
    expect(bridge.sent[0][1]).toMatchObject({
      path: '/tmp/a.step',
      format: 'step',
      name: 'Part1',
      names: null,
      colors: null,
    });
  });
});

// Mended fault: the reader's fault in a part's feature was told at a line and column of the one-line
// document the page built, which the user never sees, instead of at the feature and key of their part.
describe('a fault the core finds in the kernel document', () => {
  const bad = { ...wp('w1'), name: 'Corner', point: [0, 'ten', 0] } as unknown as Feature;
  it.each<[string, () => Promise<unknown>]>([
    ['rebuild', () => rebuild([wp('a'), bad])],
    ['project_views', () => projectViews([wp('a'), bad], [])],
    ['export_model', () => exportModel([wp('a'), bad], '/tmp/a.step', 'step')],
  ])('is told at its feature and key by %s', async (_command, call) => {
    const doc = `{"features":[${JSON.stringify(wp('a'))},${JSON.stringify(bad)}`;
    bridge.answer = new Error(
      `document error: invalid type: string "ten", expected f64 at line 1 column ${doc.length}`,
    );
    await expect(call()).rejects.toThrow(
      /^document error: invalid type: string "ten", expected f64 in Corner at `point\[1\]`$/,
    );
  });
});
