// The command bridge over a fake fetch: requests, the proof a loopback host gives before the page sends it
// anything, answers by content type, rejections, events.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mac, proofOf } from './hostProofFixture';
import {
  EventStreamParser,
  appReady,
  ask,
  claimWarmUp,
  hasKernel,
  invoke,
  openDialog,
  saveDialog,
  splashStatus,
  tokenFromHash,
  updateCheck,
  updateInstall,
  updateRestart,
} from './api';

interface Seen {
  url: string;
  init: RequestInit;
}

function fakeFetch(answer: () => Response) {
  const seen: Seen[] = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    seen.push({ url, init });
    return answer();
  });
  return seen;
}

function at(href: string) {
  const url = new URL(href);
  vi.stubGlobal('location', {
    href: url.href,
    hash: url.hash,
    protocol: url.protocol,
    origin: url.origin,
    hostname: url.hostname,
    port: url.port,
    pathname: url.pathname,
    search: url.search,
  });
}

afterEach(() => vi.unstubAllGlobals());

// The module wires itself to the page when it loads, so these tests load a fresh copy per page.
async function freshApi(href: string, win: Record<string, unknown> = {}) {
  vi.resetModules();
  at(href);
  vi.stubGlobal('window', win);
  return import('./api');
}

// Each page of a test on a port of its own: a copy of the bridge loaded for an earlier test goes on asking its own
// address, where nothing answers.
let port = 4000;
beforeEach(() => {
  port += 1;
});

/** The ticket in the page's address. */
const TOKEN = 't0k3n'.repeat(8);
/** The key the hosts at the address keep, which no address carries. */
const KEY = 'ab12'.repeat(16);
const SESSION = '5e55'.repeat(16);
const json = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
const headersOf = (init: RequestInit | undefined) => (init?.headers ?? {}) as Record<string, string>;
const pathOf = (s: Seen) => new URL(s.url).pathname;

interface FakeHost {
  /** The ticket its run printed, and the key it keeps. */
  ticket?: string;
  key?: string;
  session?: string;
  /** Answers the proof's challenge; the host's true proof when not given. */
  proof?: (challenge: string, truth: () => Response) => Response | Promise<Response>;
  /** Answers a call (path, arguments); its seal is added unless `seal` says otherwise. */
  answer?: (path: string, init: RequestInit) => Response | Promise<Response>;
  /** The seal of the answer to call `call`; the host's own when not given. */
  seal?: (call: string, truth: string) => string | null;
}

/**
 * A loopback host on the test's port as the page meets it: it proves itself, takes only its own run's pass and
 * seals each answer, computed with node's crypto. The event stream waits forever unless `answer` gives one.
 */
function fakeHost(h: FakeHost = {}) {
  const ticket = h.ticket ?? TOKEN;
  const key = h.key ?? KEY;
  const session = h.session ?? SESSION;
  const at = String(port);
  const pass = mac(key, `korvel session ${at} ${session}`);
  const seen: Seen[] = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
    const u = new URL(url);
    if (u.port !== at) return new Promise<Response>(() => {});
    seen.push({ url, init });
    if (u.pathname === '/ipc-proof') {
      const challenge = u.searchParams.get('challenge') ?? '';
      const truth = () => json(proofOf({ key, ticket, session, port: Number(at) }, challenge));
      return h.proof ? h.proof(challenge, truth) : truth();
    }
    const given = headersOf(init);
    if (given['X-Korvel-Session'] !== pass) return new Response('missing or wrong token', { status: 403 });
    if (u.pathname === '/ipc-events' && !h.answer) return new Promise<Response>(() => {});
    const res = await (h.answer ?? (() => json(null)))(u.pathname, init);
    const call = given['X-Korvel-Call'];
    const truth = mac(key, `korvel answer ${at} ${session} ${call}`);
    const seal = h.seal ? h.seal(call, truth) : truth;
    if (seal) res.headers.set('X-Korvel-Answer', seal);
    return res;
  });
  return seen;
}

/** Everything the page sent, as one text: address, headers and body of each request. */
const everything = (seen: Seen[]) =>
  seen.map((s) => `${s.url} ${JSON.stringify(s.init.headers ?? {})} ${String(s.init.body ?? '')}`).join('\n');
/** The requests but the event stream's. */
const calls = (seen: Seen[]) => seen.filter((s) => pathOf(s) !== '/ipc-events');

/** The test's page, on its own port. */
const page = () => `http://127.31.7.200:${port}/index.html#token=${TOKEN}`;

describe('tokenFromHash', () => {
  it.each([
    ['#token=abc123', 'abc123'],
    ['#view=1&token=abc', 'abc'],
    ['#token=', null],
    ['#tok=abc', null],
    ['', null],
  ])('%s -> %s', (hash, token) => expect(tokenFromHash(hash)).toBe(token));
});

describe('hasKernel', () => {
  it.each([
    ['korvel://app/index.html', true],
    ['http://127.31.7.200:4000/#token=abc', true],
    ['http://127.31.7.200:4000/', false],
    ['https://example.com/index.html', false],
  ])('%s -> %s', async (href, expected) => {
    fakeFetch(() => new Response(null, { status: 404 }));
    const api = await freshApi(href);
    expect(api.hasKernel()).toBe(expected);
  });
  it('is false without a page', () => expect(hasKernel()).toBe(false));
});

// A reload, or the browser's next visit, loads whatever program then listens at the address: the token must
// not be there for its page to read.
describe('the token in the address', () => {
  it.each([
    ['alone', '/index.html#token=abc', '/index.html'],
    ['beside other keys', '/?v=2#view=1&token=abc&x=y', '/?v=2#view=1&x=y'],
  ])('is taken out of it as the page loads, %s', async (_n, path, left) => {
    fakeFetch(() => new Response(null, { status: 404 }));
    const replaced: string[] = [];
    vi.stubGlobal('history', {
      state: null,
      replaceState: (_s: unknown, _t: string, url: string) => replaced.push(url),
    });
    const api = await freshApi(`http://127.31.7.200:4000${path}`);
    expect(replaced).toEqual([left]);
    expect(api.hasKernel()).toBe(true);
  });
});

// A reload comes without the ticket, which the page took out of its address: it says what to open, and asks
// nothing of the program at its address.
describe('a page opened without its key', () => {
  it.each([
    ['reloaded at the host’s address', 'http://127.31.7.200:4000/index.html', true],
    ['reloaded at an address like 127.0.0.1', 'http://127.0.0.1:4000/index.html', true],
    ['at another loopback-like name', 'http://127.example:4000/index.html', false],
    ['at the host’s address with its ticket', 'http://127.31.7.200:4000/#token=abc', false],
    ['in the desktop window', 'korvel://app/index.html', false],
    ['elsewhere', 'http://example.com:5173/', false],
  ])('%s: %s', async (_n, href, without) => {
    const seen = fakeFetch(() => new Response(null, { status: 404 }));
    const api = await freshApi(href);
    expect(api.openedWithoutKey()).toBe(without);
    // a page with its ticket asks for the proof as it loads
    expect(seen.length > 0).toBe(href.includes('#token='));
  });
});

describe('invoke', () => {
  it('proves the host first, then POSTs the JSON arguments to /ipc/<command> with its pass, never a secret', async () => {
    const seen = fakeHost();
    const api = await freshApi(page());
    await expect(api.invoke('save_text', { path: '/tmp/a.korvel', text: 'x' })).resolves.toBeNull();
    const sent = calls(seen);
    expect(sent.map((s) => s.url.replace(/=[0-9a-f]{64}$/, '=…'))).toEqual([
      `http://127.31.7.200:${port}/ipc-proof?challenge=…`,
      `http://127.31.7.200:${port}/ipc/save_text`,
    ]);
    expect(sent[0].init.method ?? 'GET').toBe('GET');
    expect(sent[0].init.body).toBeUndefined();
    expect(sent[1].init.method).toBe('POST');
    expect(JSON.parse(sent[1].init.body as string)).toEqual({ path: '/tmp/a.korvel', text: 'x' });
    expect(headersOf(sent[1].init)['X-Korvel-Session']).toBe(mac(KEY, `korvel session ${port} ${SESSION}`));
    expect(everything(seen)).not.toContain(TOKEN);
    expect(everything(seen)).not.toContain(KEY);
    // the proof holds for the calls after it that name no file, each numbered afresh
    await api.invoke('rebuild', { doc: '{}' });
    expect(seen.filter((s) => pathOf(s) === '/ipc-proof')).toHaveLength(1);
    const numbers = seen.filter((s) => pathOf(s).startsWith('/ipc/')).map((s) => headersOf(s.init)['X-Korvel-Call']);
    expect(new Set(numbers).size).toBe(2);
  });

  it('keeps the order of calls made after in-place ones, while a long rebuild holds up nothing', async () => {
    const sent: string[] = [];
    const answers = new Map<string, () => void>();
    fakeHost({
      answer: (path) => {
        if (path === '/ipc-events') return new Promise<Response>(() => {});
        const command = path.replace(/.*\/ipc\//, '');
        sent.push(command);
        return new Promise<Response>((ok) => answers.set(command, () => ok(json(null))));
      },
    });
    const api = await freshApi(page());
    const settle = () => new Promise((r) => setTimeout(r, 10));
    const step = api.invoke('splash_status', { text: 'Starting', pct: 50 });
    const rebuild = api.invoke('rebuild', { doc: '{}' });
    await vi.waitFor(() => expect(sent).toEqual(['splash_status']));
    await settle();
    expect(sent).toEqual(['splash_status']); // the rebuild waits for the step that announced it
    answers.get('splash_status')!();
    await step;
    await vi.waitFor(() => expect(sent).toEqual(['splash_status', 'rebuild']));
    const ready = api.invoke('app_ready');
    // not held up by the rebuild in flight
    await vi.waitFor(() => expect(sent).toEqual(['splash_status', 'rebuild', 'app_ready']));
    answers.get('app_ready')!();
    answers.get('rebuild')!();
    await expect(Promise.all([ready, rebuild])).resolves.toEqual([null, null]);
  });

  it('a refused in-place call does not hold up the calls after it', async () => {
    const seen = fakeHost({ answer: () => new Response('no such file', { status: 500 }) });
    const api = await freshApi(page());
    await expect(api.invoke('load_text', { path: '/missing' })).rejects.toThrow('no such file');
    await expect(api.invoke('load_text', { path: '/missing' })).rejects.toThrow('no such file');
    expect(seen.filter((s) => pathOf(s) === '/ipc/load_text')).toHaveLength(2);
  });

  it('sends no token, pass or proof request under the desktop scheme', async () => {
    at('korvel://app/index.html');
    const seen = fakeFetch(() => new Response('"text"', { headers: { 'Content-Type': 'application/json' } }));
    await expect(invoke('load_text', { path: '/a' })).resolves.toBe('text');
    expect(seen.map((s) => s.url)).toEqual(['korvel://app/ipc/load_text']);
    expect(seen[0].init.headers).not.toHaveProperty('X-Korvel-Token');
    expect(seen[0].init.headers).not.toHaveProperty('X-Korvel-Session');
  });

  it.each([
    ['[1,{"a":null}]', [1, { a: null }]],
    ['{"available":false}', { available: false }],
    ['"a \\"quoted\\" text"', 'a "quoted" text'],
    ['', null],
  ])('parses JSON answer %s', async (body, value) => {
    fakeHost({ answer: () => new Response(body, { headers: { 'Content-Type': 'application/json' } }) });
    const api = await freshApi(page());
    await expect(api.invoke('x')).resolves.toEqual(value);
  });

  it('resolves raw bytes as an ArrayBuffer', async () => {
    fakeHost({
      answer: () =>
        new Response(new Uint8Array([0, 1, 254, 255]), { headers: { 'Content-Type': 'application/octet-stream' } }),
    });
    const api = await freshApi(page());
    const bytes = await api.loadBytes('/tmp/a.stl');
    expect(bytes).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(bytes)]).toEqual([0, 1, 254, 255]);
  });

  // the body goes into one buffer made to the length the answer gives, chunk by chunk; a length that lies either
  // way still gives every byte that came
  it.each([
    ['as long as it says', (n: number) => String(n)],
    ['longer than it says', (n: number) => String(n - 5)],
    ['shorter than it says', (n: number) => String(n + 5)],
    ['of no length said', () => null],
  ])('reads an answer %s whole, telling each chunk', async (_what, length) => {
    const chunks = [new Uint8Array([1, 2, 3]), new Uint8Array(700).fill(7), new Uint8Array([9]), new Uint8Array(40)];
    const all = chunks.reduce((n, c) => n + c.length, 0);
    fakeHost({
      answer: () => {
        const body = new ReadableStream<Uint8Array>({
          start(c) {
            for (const chunk of chunks) c.enqueue(chunk);
            c.close();
          },
        });
        const headers: Record<string, string> = { 'Content-Type': 'application/octet-stream' };
        const said = length(all);
        if (said !== null) headers['Content-Length'] = said;
        return new Response(body, { headers });
      },
    });
    const api = await freshApi(page());
    const told: number[] = [];
    const bytes = await api.invokeBytes('load_text', { path: '/a' }, (got) => told.push(got));
    expect([...new Uint8Array(bytes)]).toEqual(chunks.flatMap((c) => [...c]));
    expect(told).toEqual([3, 703, 704, 744]);
  });

  it('rejects with an Error carrying the rejection text', async () => {
    fakeHost({
      answer: () => new Response('document error: missing field `features` at line 1 column 2', { status: 400 }),
    });
    const api = await freshApi(page());
    const err = await api.invoke('rebuild', { doc: '{}' }).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect((err as Error).message).toBe('document error: missing field `features` at line 1 column 2');
  });

  it('rejects with an Error saying the host stopped when the host cannot be reached', async () => {
    let reach = true;
    fakeHost({
      answer: (path) => {
        if (path === '/ipc-events') return new Promise<Response>(() => {});
        if (!reach) throw new TypeError('Failed to fetch');
        return json(null);
      },
    });
    const api = await freshApi(page());
    await api.invoke('app_ready');
    reach = false;
    const err = await api.invoke('app_ready').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(api.HostStopped);
    expect((err as Error).message).toBe("the program's host stopped; your open documents are kept in this page");
    expect(((err as Error).cause as Error).message).toBe('Failed to fetch');
  });
});

// Before, the page sent its token and its calls to whatever listened at its address once the host had stopped,
// and believed its answers: another user's program heard the token and the document's path, and a save it
// answered with success was shown as saved.
describe('a program that does not prove it holds the key', () => {
  const PATH = '/home/user/secret plans.korvel';
  const failing = (): Response => {
    throw new TypeError('Failed to fetch');
  };
  it.each<[string, FakeHost, 'gone' | 'newToken']>([
    ['answers every request with success', { proof: () => json(null) }, 'newToken'],
    [
      'answers with a proof under a key of its own',
      { proof: (c) => json(proofOf({ key: 'x'.repeat(64), ticket: 'y'.repeat(40), session: SESSION, port }, c)) },
      'newToken',
    ],
    [
      'replays a proof the host once gave for another challenge',
      { proof: () => json(proofOf({ key: KEY, ticket: TOKEN, session: SESSION, port }, '0'.repeat(64))) },
      'newToken',
    ],
    [
      'relays the proof of a host on another port that holds the same key and ticket',
      { proof: (c) => json(proofOf({ key: KEY, ticket: TOKEN, session: SESSION, port: port + 1 }, c)) },
      'newToken',
    ],
    // an address opened again once its run ended: the next run keeps the key under a ticket of its own
    ['holds the key but printed another ticket than the page came with', { ticket: 'c0ffee'.repeat(8) }, 'newToken'],
    ['answers that it knows no such page', { proof: () => new Response('not found', { status: 404 }) }, 'newToken'],
    ['takes the connection and drops it', { proof: failing }, 'gone'],
  ])('that %s hears nothing but a challenge, and no call is believed', async (_n, impostor, state) => {
    const seen = fakeHost({ ...impostor, answer: () => json(null) });
    const api = await freshApi(page());
    await expect(api.invoke('save_text', { path: PATH, text: 'the work' })).rejects.toBeInstanceOf(api.HostStopped);
    await expect(api.invoke('update_check')).rejects.toBeInstanceOf(api.HostStopped);
    expect(api.hostLink()).toBe(state);
    expect(seen.length).toBeGreaterThan(0);
    for (const s of seen) {
      expect(pathOf(s)).toBe('/ipc-proof');
      expect(s.init.body).toBeUndefined();
      expect(Object.keys(headersOf(s.init))).toEqual([]);
    }
    expect(everything(seen)).not.toContain(TOKEN);
    expect(everything(seen)).not.toContain(KEY);
    expect(everything(seen)).not.toContain('secret plans');
  });

  it.each<[string, FakeHost['seal']]>([
    ['without a seal', () => null],
    ['with the seal of another call', () => mac(KEY, `korvel answer ${port} ${SESSION} ${'1'.repeat(32)}`)],
    ['with a seal made without the key', (call) => mac('x', `korvel answer ${port} ${SESSION} ${call}`)],
  ])('an answer %s is not believed, and the page proves the next host afresh', async (_n, seal) => {
    const seen = fakeHost({ seal });
    const api = await freshApi(page());
    await expect(api.invoke('save_text', { path: PATH, text: '' })).rejects.toBeInstanceOf(api.HostStopped);
    expect(api.hostLink()).toBe('gone');
    const proofs = () => seen.filter((s) => pathOf(s) === '/ipc-proof').length;
    const before = proofs();
    await expect(api.invoke('save_text', { path: PATH, text: '' })).rejects.toBeInstanceOf(api.HostStopped);
    expect(proofs()).toBe(before + 1);
  });

  it('a host started again with the same key proves itself afresh, and the refused call goes again once', async () => {
    const seen = fakeHost();
    const api = await freshApi(page());
    await api.invoke('app_ready');
    expect(seen.filter((s) => pathOf(s) === '/ipc-proof')).toHaveLength(1);
    // the host's new run: same key, a ticket and a session of its own; the old pass is refused before the call runs
    const again = fakeHost({ session: 'b'.repeat(64), ticket: 'c0ffee'.repeat(8) });
    await expect(api.invoke('update_check')).resolves.toBeNull();
    expect(api.hostLink()).toBe('up');
    expect(calls(again).map(pathOf)).toEqual(['/ipc/update_check', '/ipc-proof', '/ipc/update_check']);
    expect(headersOf(calls(again)[2].init)['X-Korvel-Session']).toBe(
      mac(KEY, `korvel session ${port} ${'b'.repeat(64)}`),
    );
  });
});

// A call made in the moment between the host's end and the page hearing its event stream end went to whoever
// took the port in that moment, with the file's path in it.
describe('a call that names the user’s files', () => {
  const PATH = '/home/user/secret plans.korvel';
  /** The page, proven by its host, which then stops without the page hearing it; another program takes the port. */
  async function hostReplaced(win: Record<string, unknown> = {}) {
    fakeHost();
    const api = await freshApi(page(), win);
    await api.invoke('rebuild', { doc: '{}' });
    return { api, seen: fakeHost({ proof: () => json(null), answer: () => json(null) }) };
  }

  it.each<[string, string, Record<string, unknown>]>([
    ['save_text', 'save_text', { path: PATH, text: 'the work' }],
    ['save_text_checked', 'save_text_checked', { path: PATH, text: 'the work', expect: null }],
    ['load_text', 'load_text', { path: PATH }],
    ['save_base64', 'save_base64', { path: PATH, data: '' }],
    ['file_stamp', 'file_stamp', { path: PATH }],
    ['export_model', 'export_model', { doc: '{}', path: PATH, format: 'step' }],
    ['an assembly request', 'assembly_request', { kind: 'export', body: JSON.stringify({ path: PATH }) }],
  ])('%s waits until the host proved itself again: the other program hears a challenge only', async (_n, c, args) => {
    const { api, seen } = await hostReplaced();
    await expect(api.invoke(c, args)).rejects.toBeInstanceOf(api.HostStopped);
    expect(api.hostLink()).toBe('newToken');
    expect(seen.map(pathOf)).toEqual(['/ipc-proof']);
    expect(everything(seen)).not.toContain('secret plans');
  });

  it('a path typed into a file dialog waits the same way', async () => {
    const win: Record<string, unknown> = { prompt: () => PATH };
    const { api, seen } = await hostReplaced(win);
    (win.__korvelEvent as (name: string, payload: unknown) => void)('korvel-dialog', {
      id: 7,
      kind: 'save',
      title: '',
      message: '',
      path: '',
      filters: [],
    });
    await vi.waitFor(() => expect(api.hostLink()).toBe('newToken'));
    expect(seen.map(pathOf)).toEqual(['/ipc-proof']);
    expect(everything(seen)).not.toContain('secret plans');
  });

  it('goes to the next run of the host at the address, proved with the key it keeps', async () => {
    const { api } = await hostReplaced();
    const next = fakeHost({ session: 'd'.repeat(64), ticket: 'c0ffee'.repeat(8) });
    await expect(api.invoke('load_text', { path: PATH })).resolves.toBeNull();
    expect(calls(next).map(pathOf)).toEqual(['/ipc-proof', '/ipc/load_text']);
    expect(headersOf(calls(next)[1].init)['X-Korvel-Session']).toBe(
      mac(KEY, `korvel session ${port} ${'d'.repeat(64)}`),
    );
    expect(api.hostLink()).toBe('up');
  });
});

describe('a page another program’s service worker watches', () => {
  /** The page's navigator: a service worker that controls it once `watch()` is called, and its unregistering. */
  function serviceWorkers() {
    const sw = { controller: null as object | null, dropped: 0 };
    vi.stubGlobal('navigator', {
      serviceWorker: {
        get controller() {
          return sw.controller;
        },
        getRegistrations: async () => [{ unregister: async () => (sw.dropped += 1) > 0 }],
      },
    });
    return { watch: () => (sw.controller = {}), sw };
  }

  it.each([
    ['from the start', false],
    ['once the host proved itself', true],
  ])('sends it nothing %s, has the browser drop it and says why', async (_n, provedFirst) => {
    const { watch, sw } = serviceWorkers();
    const seen = fakeHost();
    if (!provedFirst) watch();
    const api = await freshApi(page());
    if (provedFirst) await api.invoke('rebuild', { doc: '{}' });
    const before = seen.length;
    watch();
    await expect(api.invoke('save_text', { path: '/home/user/a.korvel', text: 'the work' })).rejects.toBeInstanceOf(
      api.HostStopped,
    );
    await expect(api.invoke('update_check')).rejects.toBeInstanceOf(api.HostStopped);
    expect(await api.reconnectTo(`http://127.31.7.200:${port}/#token=${TOKEN}`)).toBe(api.WATCHED_TEXT);
    // nothing once the worker came
    expect(seen.slice(before)).toEqual([]);
    expect(api.hostLink()).toBe('newToken');
    await vi.waitFor(() => expect(sw.dropped).toBeGreaterThan(0));
  });
});

describe('dialogs', () => {
  beforeEach(() => at('korvel://app/index.html'));

  it('send every key, null where not given', async () => {
    const seen = fakeFetch(() => new Response('null', { headers: { 'Content-Type': 'application/json' } }));
    await openDialog({ filters: [{ name: 'Korvel Part', extensions: ['korvel'] }] });
    await saveDialog({ defaultPath: 'Part1.korvel' });
    await ask('Close Part1 without saving?', { title: 'Korvel', kind: 'warning' });
    await ask('A has unsaved changes.', { title: 'Korvel', okLabel: 'Update anyway', cancelLabel: 'Cancel' });
    const noLabels = { okLabel: null, cancelLabel: null };
    expect(seen.map((s) => [s.url.split('/ipc/')[1], JSON.parse(s.init.body as string)])).toEqual([
      ['dialog_open', { title: null, filters: [{ name: 'Korvel Part', extensions: ['korvel'] }] }],
      ['dialog_save', { title: null, path: 'Part1.korvel', filters: null }],
      ['dialog_ask', { title: 'Korvel', message: 'Close Part1 without saving?', kind: 'warning', ...noLabels }],
      [
        'dialog_ask',
        {
          title: 'Korvel',
          message: 'A has unsaved changes.',
          kind: null,
          okLabel: 'Update anyway',
          cancelLabel: 'Cancel',
        },
      ],
    ]);
  });
});

// Exports and pictures in a browser replaced an existing file without a question: its host's dialog does not ask.
describe('the Save dialog of an export', () => {
  const json = (value: unknown) =>
    new Response(JSON.stringify(value), { headers: { 'Content-Type': 'application/json' } });
  /** The host: the dialog's choice, the chosen file's stamp (null: no file there), the question's answer. */
  function host(stamp: string | null, answer: boolean) {
    const answers: Record<string, unknown> = { dialog_save: '/w/a.step', file_stamp: stamp, dialog_ask: answer };
    const seen: string[] = [];
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      const command = url.split('/ipc/')[1];
      seen.push(command === 'dialog_ask' ? (JSON.parse(init.body as string) as { message: string }).message : command);
      return json(answers[command]);
    });
    return seen;
  }

  it.each<[string, string, string | null, boolean, string[], string | null]>([
    [
      'in a browser, onto an existing file, No',
      'http://127.31.7.200:4000/#token=abc',
      's',
      false,
      ['a.step already exists. Replace it?'],
      null,
    ],
    [
      'in a browser, onto an existing file, Yes',
      'http://127.31.7.200:4000/#token=abc',
      's',
      true,
      ['a.step already exists. Replace it?'],
      '/w/a.step',
    ],
    ['in a browser, onto a new file', 'http://127.31.7.200:4000/#token=abc', null, false, [], '/w/a.step'],
    ['in the desktop window, whose dialog asks itself', 'korvel://app/index.html', 's', false, [], '/w/a.step'],
  ])('%s', async (_n, page, stamp, answer, asked, chosen) => {
    at(page);
    const seen = host(stamp, answer);
    expect(await saveDialog({ title: 'Export STEP' })).toBe(chosen);
    expect(seen.filter((c) => c !== 'dialog_save' && c !== 'file_stamp')).toEqual(asked);
  });
});

describe('update commands', () => {
  beforeEach(() => at('korvel://app/index.html'));

  it('send no arguments and hand back the check as the core wrote it', async () => {
    const status = { current: '1.0.5', available: { version: '1.0.6', notes: null, date: null }, auto: false };
    const seen = fakeFetch(
      () => new Response(JSON.stringify(status), { headers: { 'Content-Type': 'application/json' } }),
    );
    expect(await updateCheck()).toEqual(status);
    await updateInstall();
    await updateRestart();
    expect(seen.map((s) => [s.url.split('/ipc/')[1], JSON.parse(s.init.body as string)])).toEqual([
      ['update_check', {}],
      ['update_install', {}],
      ['update_restart', {}],
    ]);
  });
});

describe('start-up commands', () => {
  beforeEach(() => at('korvel://app/index.html'));

  it('send the splash step and the ready call under their command names', async () => {
    const seen = fakeFetch(() => new Response('null', { headers: { 'Content-Type': 'application/json' } }));
    await splashStatus('Ready', 100);
    await appReady();
    await claimWarmUp();
    expect(seen.map((s) => [s.url.split('/ipc/')[1], JSON.parse(s.init.body as string)])).toEqual([
      ['splash_status', { text: 'Ready', pct: 100 }],
      ['app_ready', {}],
      ['claim_warm_up', {}],
    ]);
  });
});

describe('EventStreamParser', () => {
  it('yields whole messages across chunk boundaries and skips comments and broken data', () => {
    const p = new EventStreamParser();
    expect(p.feed(': keep-alive\n\ndata: {"event":"update-progress",')).toEqual([]);
    expect(p.feed('"payload":[10,null]}\n\ndata: not json\n\ndata: {"event":"x","payload":{"a":1}}\r\n\r\n')).toEqual([
      { event: 'update-progress', payload: [10, null] },
      { event: 'x', payload: { a: 1 } },
    ]);
  });
});

describe('events', () => {
  it('delivers the desktop host events to their listeners until they unsubscribe', async () => {
    const win: { __korvelEvent?: (event: string, payload: unknown) => void } = {};
    const api = await freshApi('korvel://app/index.html', win);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const got: unknown[] = [];
    const others: unknown[] = [];
    const stopFailing = api.listen('update-progress', () => {
      throw new Error('listener fault');
    });
    const stop = api.listen<[number, number | null]>('update-progress', (p) => got.push(p));
    api.listen('something-else', (p) => others.push(p));
    expect(win.__korvelEvent).toBeTypeOf('function');
    win.__korvelEvent!('update-progress', [10, null]);
    win.__korvelEvent!('update-progress', [20, 40]);
    stop();
    stopFailing();
    win.__korvelEvent!('update-progress', [40, 40]);
    expect(got).toEqual([
      [10, null],
      [20, 40],
    ]);
    expect(others).toEqual([]);
    expect(errors).toHaveBeenCalledTimes(2);
    errors.mockRestore();
  });

  it('reads the event stream of the proven host, with its pass, and delivers its messages', async () => {
    const chunks = [
      ': keep-alive\n\ndata: {"event":"update-progress","payload":[5,',
      'null]}\n\ndata: {"event":"update-progress","payload":[9,9]}\n\n',
    ];
    let send = () => {};
    const sent = new Promise<void>((r) => (send = r));
    let streams = 0;
    const seen = fakeHost({
      answer: () => {
        if (++streams > 1) return new Promise<Response>(() => {}); // the reconnection waits forever
        const body = new ReadableStream<Uint8Array>({
          async start(controller) {
            await sent; // the host speaks once the page listens
            for (const c of chunks) controller.enqueue(new TextEncoder().encode(c));
            controller.close();
          },
        });
        return new Response(body, { headers: { 'Content-Type': 'text/event-stream' } });
      },
    });
    const api = await freshApi(page());
    const got: unknown[] = [];
    api.listen('update-progress', (p) => got.push(p));
    send();
    await vi.waitFor(() =>
      expect(got).toEqual([
        [5, null],
        [9, 9],
      ]),
    );
    expect(headersOf(seen[1].init)['X-Korvel-Session']).toBe(mac(KEY, `korvel session ${port} ${SESSION}`));
    // the stream ended: before it is opened again, whoever answers proves itself
    await vi.waitFor(() =>
      expect(seen.map(pathOf)).toEqual(['/ipc-proof', '/ipc-events', '/ipc-proof', '/ipc-events']),
    );
  });

  it('delivers nothing from a stream without the seal of the host', async () => {
    let streams = 0;
    fakeHost({
      seal: () => null,
      answer: () =>
        ++streams > 1
          ? new Promise<Response>(() => {})
          : new Response('data: {"event":"korvel-dialog","payload":{"id":1,"kind":"open"}}\n\n', {
              headers: { 'Content-Type': 'text/event-stream' },
            }),
    });
    const api = await freshApi(page());
    const got: unknown[] = [];
    api.listen('korvel-dialog', (p) => got.push(p));
    await vi.waitFor(() => expect(streams).toBe(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(got).toEqual([]);
  });

  // Two windows on one host shared every question: the first answer from either decided the other's.
  it("names this window to the host in its calls, its event stream and its answer to the host's question", async () => {
    const ask = {
      id: 7,
      kind: 'ask',
      title: 'Korvel',
      message: 'Close Block without saving?',
      path: '',
      filters: [],
    };
    let streams = 0;
    const seen = fakeHost({
      answer: (path) => {
        if (path !== '/ipc-events') return json(null);
        if (++streams > 1) return new Promise<Response>(() => {});
        const event = `data: ${JSON.stringify({ event: 'korvel-dialog', payload: ask })}\n\n`;
        return new Response(new Blob([event]).stream(), { headers: { 'Content-Type': 'text/event-stream' } });
      },
    });
    const asked: string[] = [];
    const confirm = (message: string) => (asked.push(message), false);
    const api = await freshApi(page(), { confirm });
    await api.invoke('app_ready');
    await vi.waitFor(() => expect(seen.some((s) => pathOf(s) === '/ipc-dialog')).toBe(true));
    const pageOf = (s: Seen) => headersOf(s.init)['X-Korvel-Page'];
    const [call, stream, answer] = ['/ipc/app_ready', '/ipc-events', '/ipc-dialog'].map((path) =>
      seen.find((s) => pathOf(s) === path)!,
    );
    expect(pageOf(call)).toMatch(/^[0-9a-f]{32}$/);
    expect([pageOf(stream), pageOf(answer)]).toEqual([pageOf(call), pageOf(call)]);
    expect(asked).toEqual(['Close Block without saving?']);
    expect(JSON.parse(answer.init.body as string)).toEqual({ id: 7, value: 'no' });

    // another window (another load of the page) is another page to the host
    const other = await freshApi(page(), { confirm });
    await other.invoke('app_ready');
    const last = seen.filter((s) => pathOf(s) === '/ipc/app_ready').at(-1)!;
    expect(pageOf(last)).toMatch(/^[0-9a-f]{32}$/);
    expect(pageOf(last)).not.toBe(pageOf(call));
  });
});

describe('the host link', () => {
  const links = async (href: string) => {
    const api = await freshApi(href);
    const told: unknown[] = [];
    api.listen(api.HOST_LINK_EVENT, (s) => told.push(s));
    return { api, told };
  };

  it('tells once that the host stopped, that it is back, and that a program there cannot prove itself', async () => {
    fakeHost();
    const { api, told } = await links(page());
    await api.invoke('save_text', { path: '/a', text: '' });
    fakeHost({
      proof: () => {
        throw new TypeError('Failed to fetch');
      },
      answer: () => {
        throw new TypeError('Failed to fetch');
      },
    });
    await expect(api.invoke('save_text', { path: '/a', text: '' })).rejects.toBeInstanceOf(api.HostStopped);
    await expect(api.invoke('save_text', { path: '/a', text: '' })).rejects.toThrow("the program's host stopped");
    expect([told, api.hostLink()]).toEqual([['gone'], 'gone']);
    fakeHost();
    await api.invoke('save_text', { path: '/a', text: '' });
    // a host started again with another key (its kept one lost)
    fakeHost({ key: 'n3w4'.repeat(16), ticket: 'c0ffee'.repeat(8), session: 'c'.repeat(64) });
    await expect(api.invoke('save_text', { path: '/a', text: '' })).rejects.toBeInstanceOf(api.HostStopped);
    expect(told).toEqual(['gone', 'up', 'newToken']);
  });

  it('a command the host rejects leaves the link up', async () => {
    fakeHost({ answer: () => new Response('/a: Permission denied', { status: 500 }) });
    const { api, told } = await links(page());
    await expect(api.invoke('save_text', { path: '/a', text: '' })).rejects.toThrow('Permission denied');
    expect(told).toEqual([]);
  });

  it.each([
    ['an address with no token', (p: number) => `http://127.31.7.200:${p}/`, 'The address has no #token=…'],
    [
      'the address of a later run on the port',
      (p: number) => `http://127.31.7.201:${p}/#token=n3w`,
      (p: number) =>
        `That address is not this page's (http://127.31.7.200:${p}): open it in a new tab, after downloading any unsaved document here. This page goes on by itself once the program runs again on port ${p} in this session (korvel --serve --port ${p})`,
    ],
    ['another port', (p: number) => `http://127.31.7.200:${p + 1}/#token=n3w`, 'That address is not this page'],
    ['no address at all', () => 'token n3w', 'That is no address'],
  ])('says why it cannot go on with %s, and asks nothing', async (_n, address, problem) => {
    const seen = fakeHost();
    const api = await freshApi(page());
    // the event stream, opened once the host proved itself, waits from here on
    await vi.waitFor(() => expect(seen.map(pathOf)).toContain('/ipc-events'));
    const before = calls(seen).length;
    expect(await api.reconnectTo(address(port))).toContain(typeof problem === 'string' ? problem : problem(port));
    expect(calls(seen)).toHaveLength(before);
  });

  it('goes on with a pasted address only once its program proved itself to that address', async () => {
    const fresh = 'f7e5'.repeat(16);
    const freshKey = '9a8b'.repeat(16);
    // the program there printed another address: it hears a challenge and nothing of either ticket
    const seen = fakeHost({ ticket: 'other'.repeat(10), key: freshKey });
    const { api, told } = await links(page());
    expect(await api.reconnectTo(`http://127.31.7.200:${port}/#token=${fresh}`)).toContain('did not prove');
    expect(everything(seen)).not.toContain(fresh);
    expect(everything(seen)).not.toContain(TOKEN);
    // the host that printed that line
    const host = fakeHost({ ticket: fresh, key: freshKey, session: 'd'.repeat(64) });
    expect(await api.reconnectTo(`  http://127.31.7.200:${port}/#token=${fresh}\n`)).toBeNull();
    await api.invoke('save_text', { path: '/a', text: '' });
    const call = host.find((s) => pathOf(s) === '/ipc/save_text')!;
    expect(headersOf(call.init)['X-Korvel-Session']).toBe(mac(freshKey, `korvel session ${port} ${'d'.repeat(64)}`));
    expect(everything(host)).not.toContain(fresh);
    expect(everything(host)).not.toContain(freshKey);
    expect([api.hostLink(), told.at(-1) ?? 'up']).toEqual(['up', 'up']);
  });
});
