// @vitest-environment jsdom
// @vitest-environment-options {"url": "http://127.0.0.1:4999/index.html"}
// The part file's writer in its worker: a part with large arrays is written there piece by piece as the page
// asks, each piece sent on to the host as it comes, the host joining the same text the page would have written,
// the arrays crossing as arrays; the save then names what was sent, and the host's answers and faults reach it
// as a call of the page's own does. A small part is built on the page as before.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { partFileText } from '../model/partFile';
import { serializeMeshes } from '../mesh/codec';
import { DEFAULT_SHEET, type DocumentData } from '../model/types';
import { fakeLoopbackHost } from '../kernel/channelHostFixture';
import type { SentText } from '../kernel/api';

// The page is a loopback host's: its host confirms the page's channel (worked out here in WebCrypto, as the host
// does), opens each call, the worker's too, and seals each answer.
const PORT = 4999;
const TICKET = '71c4'.repeat(16);

let api: typeof import('../kernel/api');
let save: typeof import('./partFileSave');

/** What crossed to the worker, and what the host was sent. */
const sentToWorker: unknown[] = [];
const requests: { url: string; command: string; headers: Record<string, string>; body: string }[] = [];
const SAVED = () =>
  new Response('{"written":true,"stamp":"s2"}', { status: 200, headers: { 'Content-Type': 'application/json' } });
/** The host's answers by command: an upload's begin, piece and end as a host answers them, the save as told. */
let answers: Record<string, () => Promise<Response>> = {};
const ANSWERS: Record<string, () => Promise<Response>> = {
  save_upload_begin: async () => new Response('"u1"', { headers: { 'Content-Type': 'application/json' } }),
  save_upload_piece: async () => new Response('null', { headers: { 'Content-Type': 'application/json' } }),
  save_upload_end: async () => new Response('null', { headers: { 'Content-Type': 'application/json' } }),
  save_text_checked: async () => SAVED(),
};
async function until(cond: () => boolean, what = () => ''): Promise<void> {
  for (let i = 0; i < 200 && !cond(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(cond(), what()).toBe(true);
}
/** The next answer goes out as the host's head check refuses a call: unsealed. */
let refusedUnsealed = false;
/** Pieces of the text small enough that the scan's goes in several. */
const PIECE = 1 << 18;
const args = (r: { body: string }) => JSON.parse(r.body) as Record<string, unknown>;
const calls = (command: string) => requests.filter((r) => r.command === command);

/** The worker run in this thread: every message it posts goes to the page's side, later, as a worker's do. */
class InThreadWorker {
  static current: InThreadWorker | null = null;
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  onmessageerror: (() => void) | null = null;
  constructor() {
    InThreadWorker.current = this;
  }
  postMessage(data: unknown): void {
    sentToWorker.push(data);
    void self.onmessage!(new MessageEvent('message', { data: structuredClone(data) }));
  }
  terminate(): void {
    if (InThreadWorker.current === this) InThreadWorker.current = null;
  }
}

beforeAll(async () => {
  vi.spyOn(self, 'postMessage').mockImplementation(((message: unknown) => {
    const to = InThreadWorker.current;
    const data = structuredClone(message);
    queueMicrotask(() => to?.onmessage?.(new MessageEvent('message', { data })));
  }) as typeof self.postMessage);
  vi.stubGlobal('Worker', InThreadWorker);
  fakeLoopbackHost(
    {
      port: String(PORT),
      ticket: TICKET,
      // a call the host refuses before it runs (it knows the page's channel no longer) comes unsealed
      seal: (_n, truth) => (refusedUnsealed ? ((refusedUnsealed = false), null) : truth),
      answer: (path, body, seen) => {
        if (path === '/ipc-events') return new Promise<Response>(() => {});
        const command = path.replace('/ipc/', '');
        requests.push({ url: seen.url, command, headers: seen.init.headers as Record<string, string>, body });
        return answers[command]();
      },
    },
    (f) => vi.stubGlobal('fetch', f),
  );
  await import('./partFileSave.worker');
  location.hash = `#token=${TICKET}`;
  api = await import('../kernel/api');
  save = await import('./partFileSave');
});
afterAll(() => vi.unstubAllGlobals());
beforeEach(() => {
  sentToWorker.length = 0;
  requests.length = 0;
  answers = { ...ANSWERS };
});

const doc: DocumentData = {
  format: 'korvel',
  version: 1,
  name: 'Scan',
  units: 'mm',
  material: 'Brass',
  features: [{ id: 'w', name: 'Ecke "1" ✓', type: 'workPoint', point: [1, 2, 3] }],
  appearances: {},
  sheet: { ...DEFAULT_SHEET },
};

/** A scan of `n` vertices. */
function scan(n: number) {
  const positions = new Float32Array(3 * n).map((_, i) => Math.sin(i) * 100);
  const indices = new Uint32Array(3 * (n - 2)).map((_, i) => (i * 7) % n);
  return { id: 'm1', name: 'scan.stl', visible: true, mesh: { positions, indices } };
}
// its arrays over the size from which a worker writes them, each in two pieces (small enough to stay quick on a
// loaded machine: the text is built twice, once for the comparison)
const big = scan(100_000);
const arrays = (m: typeof big) => ({
  id: m.id,
  name: m.name,
  visible: m.visible,
  positions: m.mesh.positions,
  indices: m.mesh.indices,
});

describe('the part file written by its worker', () => {
  it('sends the text the page would have written, told piece by piece, the arrays crossing as arrays', async () => {
    const told: [number, number][] = [];
    const shares = { drawings: [], meshes: [arrays(big)] };
    const text = await save.partTextFor(doc, shares, (done, total) => told.push([done, total]), PIECE);
    expect(typeof text).not.toBe('string');
    const total = big.mesh.positions.byteLength + big.mesh.indices.byteLength;
    expect(told[told.length - 1]).toEqual([total, total]);
    expect(told.every(([done], i) => i === 0 || done > told[i - 1][0])).toBe(true);
    // the page sent its arrays in pieces of a megabyte, each copied in a task of its own, never a text
    const pieces = sentToWorker.filter((m) => (m as { kind: string }).kind === 'words') as {
      index: number;
      values: Float32Array | Uint32Array;
    }[];
    const piece = 1 << 18;
    expect(pieces.map((p) => [p.index, p.values.length])).toEqual([
      [0, piece],
      [0, 300_000 - piece],
      [1, piece],
      [1, 299_994 - piece],
    ]);
    expect(pieces.filter((p) => p.index === 0).every((p) => p.values instanceof Float32Array)).toBe(true);
    expect(pieces.filter((p) => p.index === 1).every((p) => p.values instanceof Uint32Array)).toBe(true);
    expect(pieces.reduce((n, p) => n + p.values.length, 0)).toBe(big.mesh.positions.length + big.mesh.indices.length);
    expect(JSON.stringify(sentToWorker[0])).not.toMatch(/"positions":"/);

    // the text went to the host in pieces ahead of the save, each a call of the page's own, in order
    const pieceCalls = calls('save_upload_piece').map(args);
    expect(calls('save_upload_begin')).toHaveLength(1);
    expect(pieceCalls.length).toBeGreaterThan(1);
    expect(pieceCalls.map((a) => [a.upload, a.index])).toEqual(pieceCalls.map((_, i) => ['u1', i]));
    expect(pieceCalls.map((a) => a.text).join('')).toBe(
      partFileText(doc, { drawings: [], meshes: serializeMeshes([big]) }),
    );
    // each went sealed on the page's channel, a number of its own: the fake host opened it
    for (const r of requests) {
      expect(r.url.replace(/^.*\//, '/'), r.command).toBe('/ipc-call');
      expect(r.headers['X-Korvel-Channel'], r.command).toMatch(/^[0-9a-f]{32}$/);
    }
    const numbers = requests.map((r) => r.headers['X-Korvel-Call']);
    expect(new Set(numbers).size).toBe(numbers.length);

    expect(await api.saveTextChecked('/p/Scan.korvel', text, 'stamp1')).toEqual({ written: true, stamp: 's2' });
    const saves = calls('save_text_checked');
    expect(saves).toHaveLength(1);
    // the save goes sealed on the page's channel as the page's own calls do, and its answer is opened as theirs
    expect(saves[0].headers['X-Korvel-Channel']).toBe(requests[0].headers['X-Korvel-Channel']);
    expect(args(saves[0])).toEqual({
      path: '/p/Scan.korvel',
      expect: 'stamp1',
      sentSha256: null,
      splitLinks: false,
      upload: 'u1',
    });
    // sent again, as after the user agreed to replace a changed file: the same upload, nothing sent twice
    await api.saveTextChecked('/p/Scan.korvel', text, null);
    expect(args(calls('save_text_checked')[1])).toEqual({ ...args(saves[0]), expect: null });
    expect(calls('save_upload_piece')).toHaveLength(pieceCalls.length);
    // a save whose answer never came names the digest of the very text sent
    const digest = await (text as SentText).sha256();
    expect(digest).toBe(
      createHash('sha256')
        .update(partFileText(doc, { drawings: [], meshes: serializeMeshes([big]) }))
        .digest('hex'),
    );
    expect(calls('save_upload_end')).toEqual([]);
    save.closeText(text);
    expect(InThreadWorker.current).toBeNull();
    await until(() => calls('save_upload_end').length === 1);
    expect(args(calls('save_upload_end')[0])).toEqual({ upload: 'u1' });
  });

  it.each([
    [
      'a rejection',
      async () => new Response('/p/Scan.korvel: No space left on device (os error 28)', { status: 500 }),
      () => '/p/Scan.korvel: No space left on device (os error 28)',
    ],
    ['a host that is gone', () => Promise.reject(new TypeError('Failed to fetch')), () => api.HOST_STOPPED_TEXT],
  ])('a save the host did not take fails with the text of the page’s own calls: %s', async (_what, answer, why) => {
    answers.save_text_checked = answer;
    const text = await save.partTextFor(doc, { meshes: [arrays(big)] });
    await expect(api.saveTextChecked('/p/Scan.korvel', text, null)).rejects.toThrow(why());
    save.closeText(text);
    await until(() => calls('save_upload_end').length === 1);
  });

  it.each([
    [
      'a refused piece',
      async () => new Response('the part file is larger than the 512 MB a document can be', { status: 500 }),
      () => 'the part file is larger than the 512 MB a document can be',
    ],
    [
      'a host gone while the pieces go',
      () => Promise.reject(new TypeError('Failed to fetch')),
      () => api.HOST_STOPPED_TEXT,
    ],
  ])('%s fails the save before it is asked for, and its upload is let go of', async (_what, answer, why) => {
    let asked = 0;
    answers.save_upload_piece = () => (++asked === 2 ? answer() : ANSWERS.save_upload_piece());
    await expect(save.partTextFor(doc, { meshes: [arrays(big)] }, undefined, PIECE)).rejects.toThrow(why());
    expect(calls('save_text_checked')).toEqual([]);
    expect(InThreadWorker.current).toBeNull();
    await until(
      () => calls('save_upload_end').length === 1,
      () => requests.map((r) => r.command).join(' '),
    );
  });

  // a piece refused before it ran (a pass of another run of the host) goes again once the host proved itself, and
  // the worker still holds it
  it('sends a piece again that the host refused before it ran', async () => {
    let asked = 0;
    answers.save_upload_piece = async () => {
      if (++asked !== 2) return ANSWERS.save_upload_piece();
      refusedUnsealed = true;
      return new Response(api.WRONG_TOKEN_TEXT, { status: 403 });
    };
    const text = await save.partTextFor(doc, { drawings: [], meshes: [arrays(big)] }, undefined, PIECE);
    const pieces = calls('save_upload_piece').map(args);
    expect(pieces.map((a) => a.index)).toEqual([0, 1, 1, ...pieces.slice(3).map((_, i) => i + 2)]);
    const kept = pieces.filter((_, i) => i !== 1);
    expect(kept.map((a) => a.text).join('')).toBe(partFileText(doc, { drawings: [], meshes: serializeMeshes([big]) }));
    save.closeText(text);
    await until(() => calls('save_upload_end').length === 1);
  });

  it('refuses a number that is not finite with the page’s own words, and sends nothing', async () => {
    const bad = { ...doc, features: [{ ...doc.features[0], point: [1, NaN, 3] }] } as DocumentData;
    await expect(save.partTextFor(bad, { meshes: [arrays(big)] })).rejects.toThrow(
      'features[0].point[1] is not a finite number',
    );
    expect(() => partFileText(bad, {})).toThrow('features[0].point[1] is not a finite number');
    expect(requests).toEqual([]);
  });

  it('builds a small part’s text on the page', async () => {
    const small = scan(100);
    expect(small.mesh.positions.byteLength + small.mesh.indices.byteLength).toBeLessThan(save.OFF_THREAD_BYTES);
    const text = await save.partTextFor(doc, { meshes: [arrays(small)] });
    expect(text).toBe(partFileText(doc, { meshes: serializeMeshes([small]) }));
    expect(sentToWorker).toEqual([]);
  });
});
