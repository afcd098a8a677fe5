// @vitest-environment jsdom
// @vitest-environment-options {"url": "http://127.0.0.1:4999/index.html"}
// The part file's writer in its worker: a part with large arrays is built there, piece by piece as told, and
// sent from there, the host receiving the same text the page would have written, the arrays crossing as arrays;
// the host's answers and faults reach the save as a call of the page's own does. A small part is built on the
// page as before.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { partFileText } from '../model/partFile';
import { serializeMeshes } from '../mesh/codec';
import { DEFAULT_SHEET, type DocumentData } from '../model/types';
import { fakeLoopbackHost } from '../kernel/channelHostFixture';

// The page is a loopback host's: its host confirms the page's channel (worked out here in WebCrypto, as the host
// does), opens each call, the worker's too, and seals each answer.
const PORT = 4999;
const TICKET = '71c4'.repeat(16);

let api: typeof import('../kernel/api');
let save: typeof import('./partFileSave');

/** What crossed to the worker, and what the host was sent. */
const sentToWorker: unknown[] = [];
const requests: { url: string; headers: Record<string, string>; path: string; body: string }[] = [];
let hostAnswer: () => Promise<Response> = async () =>
  new Response('{"written":true,"stamp":"s2"}', { status: 200, headers: { 'Content-Type': 'application/json' } });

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
      answer: (path, _body, s) => {
        if (path === '/ipc-events') return new Promise<Response>(() => {});
        requests.push({ url: s.url, headers: s.init.headers as Record<string, string>, ...s.opened! });
        return hostAnswer();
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
const decoded = (bytes: Uint8Array) => JSON.parse(new TextDecoder().decode(bytes)) as Record<string, unknown>;

describe('the part file written by its worker', () => {
  it('sends the text the page would have written, told piece by piece, the arrays crossing as arrays', async () => {
    const told: [number, number][] = [];
    const shares = { drawings: [], meshes: [arrays(big)] };
    const text = await save.partTextFor(doc, shares, (done, total) => told.push([done, total]));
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

    expect(await api.saveTextChecked('/p/Scan.korvel', text, 'stamp1')).toEqual({ written: true, stamp: 's2' });
    expect(requests).toHaveLength(1);
    expect([requests[0].url.replace(/^.*\//, '/'), requests[0].path]).toEqual(['/ipc-call', '/ipc/save_text_checked']);
    // the worker's request goes sealed on the page's channel as the page's own calls do, and its answer is opened
    // as theirs: the host opened it, and its answer opened in the page
    expect(requests[0].headers['X-Korvel-Channel']).toMatch(/^[0-9a-f]{32}$/);
    expect(requests[0].headers['X-Korvel-Call']).toMatch(/^[1-9]\d*$/);
    const args = decoded(new TextEncoder().encode(requests[0].body));
    expect(args).toEqual({
      path: '/p/Scan.korvel',
      expect: 'stamp1',
      sentSha256: null,
      splitLinks: false,
      text: partFileText(doc, { drawings: [], meshes: serializeMeshes([big]) }),
    });
    // sent again, as after the user agreed to replace a changed file
    await api.saveTextChecked('/p/Scan.korvel', text, null);
    expect(decoded(new TextEncoder().encode(requests[1].body))).toEqual({ ...args, expect: null });
    expect(requests[1].headers['X-Korvel-Call']).not.toBe(requests[0].headers['X-Korvel-Call']);
    save.closeText(text);
    expect(InThreadWorker.current).toBeNull();
  });

  it.each([
    [
      'a rejection',
      async () => new Response('/p/Scan.korvel: No space left on device (os error 28)', { status: 500 }),
      () => '/p/Scan.korvel: No space left on device (os error 28)',
    ],
    ['a host that is gone', () => Promise.reject(new TypeError('Failed to fetch')), () => api.HOST_STOPPED_TEXT],
  ])('a save the host did not take fails with the text of the page’s own calls: %s', async (_what, answer, why) => {
    hostAnswer = answer;
    try {
      const text = await save.partTextFor(doc, { meshes: [arrays(big)] });
      await expect(api.saveTextChecked('/p/Scan.korvel', text, null)).rejects.toThrow(why());
      save.closeText(text);
    } finally {
      hostAnswer = async () =>
        new Response('{"written":true,"stamp":"s2"}', { status: 200, headers: { 'Content-Type': 'application/json' } });
    }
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
