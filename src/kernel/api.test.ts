// The command bridge over a fake fetch: requests, the channel a loopback host confirms before the page sends it
// anything but a hello, sealed calls and answers, rejections, events.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { exchangeKeyPair, publicHex } from './channel';
import {
  fakeLoopbackHost,
  hostHello,
  hostSealAnswer,
  type FakeHostOptions,
  type SeenRequest,
} from './channelHostFixture';
import {
  EventStreamParser,
  appReady,
  ask,
  claimWarmUp,
  eventMessage,
  hasKernel,
  invoke,
  loadTextBytes,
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

/** The ticket in the page's address: its run's, 64 hex digits. */
const TOKEN = '7ac3'.repeat(16);
const json = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
const headersOf = (init: RequestInit | undefined) => (init?.headers ?? {}) as Record<string, string>;
const pathOf = (s: Seen) => new URL(s.url).pathname;
/** What a request asked: the hello, or the path its sealed call opened to ("?" when it did not open). */
const askedOf = (s: SeenRequest) => (pathOf(s) === '/ipc-hello' ? '/ipc-hello' : (s.opened?.path ?? '?'));

/** A loopback host on the test's port as the page meets it (see channelHostFixture), of the run that printed TOKEN. */
function fakeHost(h: Partial<FakeHostOptions> = {}) {
  return fakeLoopbackHost({ port: String(port), ticket: TOKEN, ...h }, (f) => vi.stubGlobal('fetch', f));
}

/** Everything the page sent, as one text: address, headers and body (as bytes) of each request. */
const everything = (seen: Seen[]) =>
  seen
    .map((s) => {
      const body = s.init.body;
      const text = body instanceof Uint8Array ? Buffer.from(body).toString('latin1') : String(body ?? '');
      return `${s.url} ${JSON.stringify(s.init.headers ?? {})} ${text}`;
    })
    .join('\n');
/** The requests but the event stream's. */
const calls = (seen: SeenRequest[]) => seen.filter((s) => s.opened?.path !== '/ipc-events');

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
    ['at the host’s address with its ticket', `http://127.31.7.200:4000/#token=${TOKEN}`, false],
    ['in the desktop window', 'korvel://app/index.html', false],
    ['elsewhere', 'http://example.com:5173/', false],
  ])('%s: %s', async (_n, href, without) => {
    const seen = fakeFetch(() => new Response(null, { status: 404 }));
    const api = await freshApi(href);
    expect(api.openedWithoutKey()).toBe(without);
    // a page with its ticket says hello as it loads
    await vi.waitFor(() => expect(seen.length > 0).toBe(href.includes('#token=')));
  });
});

describe('invoke', () => {
  it('makes the exchange first, then sends each call sealed to /ipc-call on its channel, never a secret', async () => {
    const seen = fakeHost();
    const api = await freshApi(page());
    await expect(api.invoke('save_text', { path: '/tmp/a.korvel', text: 'x' })).resolves.toBeNull();
    const sent = calls(seen);
    expect(sent.map((s) => s.url.replace(/\?.*$/, ''))).toEqual([
      `http://127.31.7.200:${port}/ipc-hello`,
      `http://127.31.7.200:${port}/ipc-call`,
    ]);
    expect(sent[0].url).toMatch(/\/ipc-hello\?key=04[0-9a-f]{128}&tag=[0-9a-f]{64}&page=[0-9a-f]{32}$/);
    expect(sent[0].init.method ?? 'GET').toBe('GET');
    expect(sent[0].init.body).toBeUndefined();
    expect(sent[1].init.method).toBe('POST');
    expect(sent[1].opened).toEqual({
      path: '/ipc/save_text',
      body: JSON.stringify({ path: '/tmp/a.korvel', text: 'x' }),
    });
    expect(headersOf(sent[1].init)).toMatchObject({ 'Content-Type': 'application/octet-stream' });
    for (const secret of [TOKEN, '/tmp/a.korvel', 'save_text']) expect(everything(seen)).not.toContain(secret);
    // the channel holds for the calls after it (and the event stream's), each numbered afresh
    await api.invoke('rebuild', { doc: '{}' });
    expect(seen.filter((s) => pathOf(s) === '/ipc-hello')).toHaveLength(1);
    const numbers = seen
      .filter((s) => pathOf(s) === '/ipc-call')
      .map((s) => Number(headersOf(s.init)['X-Korvel-Call']));
    expect(numbers.length).toBe(3);
    expect(new Set(numbers).size).toBe(3);
    expect(Math.min(...numbers)).toBe(1);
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
    expect(calls(seen).filter((s) => s.opened?.path === '/ipc/load_text')).toHaveLength(2);
  });

  it('sends no ticket, channel or hello under the desktop scheme', async () => {
    at('korvel://app/index.html');
    const seen = fakeFetch(() => new Response('"text"', { headers: { 'Content-Type': 'application/json' } }));
    await expect(invoke('load_text', { path: '/a' })).resolves.toBe('text');
    expect(seen.map((s) => s.url)).toEqual(['korvel://app/ipc/load_text']);
    expect(seen[0].init.headers).not.toHaveProperty('X-Korvel-Token');
    expect(seen[0].init.headers).not.toHaveProperty('X-Korvel-Channel');
    expect(JSON.parse(seen[0].init.body as string)).toEqual({ path: '/a' });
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

  it('tells how much of a sealed answer has come as it comes, and answers its body opened', async () => {
    fakeHost({ answer: () => new Response('"a long text"', { headers: { 'Content-Type': 'application/json' } }) });
    const api = await freshApi(page());
    const told: [number, number | null][] = [];
    const bytes = await api.loadTextBytes('/a', (got, total) => told.push([got, total]));
    expect(new TextDecoder().decode(bytes)).toBe('"a long text"');
    expect(told.length).toBeGreaterThan(0);
    // the sealed answer: its status line and type, the text, and the 16-byte tag
    expect(told.at(-1)![0]).toBe('200 application/json\n'.length + '"a long text"'.length + 16);
  });

  // The desktop window's answers go as they are: moving the read into the sealed path had left them untold.
  it('tells how much of an answer has come in the desktop window too', async () => {
    at('korvel://app/index.html');
    const text = '"a long text"';
    fakeFetch(
      () => new Response(text, { headers: { 'Content-Type': 'application/json', 'Content-Length': `${text.length}` } }),
    );
    const told: [number, number | null][] = [];
    const bytes = await loadTextBytes('/a', (got, total) => told.push([got, total]));
    expect(new TextDecoder().decode(bytes)).toBe(text);
    expect(told.at(-1)).toEqual([text.length, text.length]);
  });

  // the body goes into one buffer made to the length the answer gives, chunk by chunk; a length that lies either
  // way still gives every byte that came (read as the desktop window's answers are: a sealed one comes whole)
  it.each([
    ['as long as it says', (n: number) => String(n)],
    ['longer than it says', (n: number) => String(n - 5)],
    ['shorter than it says', (n: number) => String(n + 5)],
    ['of no length said', () => null],
  ])('reads an answer %s whole, telling each chunk', async (_what, length) => {
    const chunks = [new Uint8Array([1, 2, 3]), new Uint8Array(700).fill(7), new Uint8Array([9]), new Uint8Array(40)];
    const all = chunks.reduce((n, c) => n + c.length, 0);
    fakeFetch(() => {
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
    });
    const api = await freshApi('korvel://app/index.html');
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
        return json(null);
      },
    });
    const real = globalThis.fetch;
    vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
      if (!reach) throw new TypeError('Failed to fetch');
      return real(url, init);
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
describe('a program that cannot confirm a channel with the page’s ticket', () => {
  const PATH = '/home/user/secret plans.korvel';
  const failing = (): Response => {
    throw new TypeError('Failed to fetch');
  };
  const helloFor = async (key: string, ticket: string, address: string) =>
    (await hostHello(key, ticket, address)).hello;
  const anotherKey = async () => publicHex(await exchangeKeyPair());
  it.each<[string, Partial<FakeHostOptions>, 'gone' | 'newToken']>([
    ['answers every request with success', { hello: () => json(null) }, 'newToken'],
    [
      'answers with a confirmation made with another ticket',
      { hello: async (key) => json(await helloFor(key, 'c0ffee00'.repeat(8), `127.31.7.200:${port}`)) },
      'newToken',
    ],
    [
      'replays the host’s answer to another hello',
      { hello: async () => json(await helloFor(await anotherKey(), TOKEN, `127.31.7.200:${port}`)) },
      'newToken',
    ],
    // a relay at the page's address to the next run at its own: the host names the address it was reached at
    ['relays the hello to the host at another address', { reachedAt: `127.31.7.201:${port}` }, 'newToken'],
    ['relays the hello to the host on another port', { reachedAt: `127.31.7.200:${port + 1}` }, 'newToken'],
    // an address opened again once its run ended: the next run printed a ticket of its own
    ['is the next run, with a ticket of its own', { ticket: 'c0ffee00'.repeat(8) }, 'newToken'],
    ['answers that it knows no such page', { hello: () => new Response('not found', { status: 404 }) }, 'newToken'],
    ['takes the connection and drops it', { hello: failing }, 'gone'],
  ])('that %s hears nothing but a hello, and no call is believed', async (_n, impostor, state) => {
    const seen = fakeHost({ ...impostor, answer: () => json(null) });
    const api = await freshApi(page());
    await expect(api.invoke('save_text', { path: PATH, text: 'the work' })).rejects.toBeInstanceOf(api.HostStopped);
    await expect(api.invoke('update_check')).rejects.toBeInstanceOf(api.HostStopped);
    expect(api.hostLink()).toBe(state);
    expect(seen.length).toBeGreaterThan(0);
    for (const s of seen) {
      expect(pathOf(s)).toBe('/ipc-hello');
      expect(s.init.body).toBeUndefined();
      expect(Object.keys(headersOf(s.init))).toEqual([]);
    }
    expect(everything(seen)).not.toContain(TOKEN);
    expect(everything(seen)).not.toContain('secret plans');
  });

  it.each<[string, FakeHostOptions['seal']]>([
    ['that comes unsealed', () => null],
    ['sealed for another call', (n, _truth, sealFor) => sealFor(n + 1)],
    [
      'sealed by the host of another channel',
      async (n) =>
        hostSealAnswer(
          await hostHello(await anotherKey(), TOKEN, `127.31.7.200:${port}`),
          n,
          200,
          'application/json',
          'null',
        ),
    ],
    ['cut short', (_n, truth) => truth.slice(0, -1)],
    ['with a flipped byte', (_n, truth) => truth.map((b, i) => (i === 0 ? b ^ 1 : b))],
  ])('an answer %s is not believed, failure or success, and the page makes its exchange afresh', async (_n, seal) => {
    const seen = fakeHost({ seal });
    const api = await freshApi(page());
    await expect(api.invoke('save_text', { path: PATH, text: '' })).rejects.toBeInstanceOf(api.HostStopped);
    expect(api.hostLink()).toBe('newToken');
    const hellos = () => seen.filter((s) => pathOf(s) === '/ipc-hello').length;
    const before = hellos();
    await expect(api.invoke('save_text', { path: PATH, text: '' })).rejects.toBeInstanceOf(api.HostStopped);
    expect(hellos()).toBeGreaterThan(before);
  });

  it('a run that lost the page’s channel confirms a new one, and the refused call goes again once', async () => {
    const seen = fakeHost();
    const api = await freshApi(page());
    await api.invoke('app_ready');
    expect(seen.filter((s) => pathOf(s) === '/ipc-hello')).toHaveLength(1);
    // the same run, which knows the channel no longer (it made room for others): the call was refused before it ran
    const again = fakeHost();
    await expect(api.invoke('update_check')).resolves.toBeNull();
    expect(api.hostLink()).toBe('up');
    expect(calls(again).map(askedOf)).toEqual(['?', '/ipc-hello', '/ipc/update_check']);
  });

  it('names itself alike in every hello, so a question asked on one channel is answered on the next', async () => {
    const pageOf = (seen: SeenRequest[]) =>
      seen.filter((s) => pathOf(s) === '/ipc-hello').map((s) => new URL(s.url).searchParams.get('page'));
    const first = fakeHost();
    const api = await freshApi(page());
    await api.invoke('app_ready');
    const again = fakeHost();
    await api.invoke('update_check');
    const [mine] = pageOf(first);
    expect(mine).toMatch(/^[0-9a-f]{32}$/);
    expect(pageOf(again)).toEqual([mine]);
    // another page of the same host is another page
    const other = fakeHost();
    await (await freshApi(page())).invoke('app_ready');
    expect(pageOf(other)).toHaveLength(1);
    expect(pageOf(other)[0]).not.toBe(mine);
  });

  it('a later run on the port, with a ticket of its own, takes nothing of the earlier one', async () => {
    fakeHost();
    const api = await freshApi(page());
    await api.invoke('app_ready');
    const later = fakeHost({ ticket: 'c0ffee00'.repeat(8) });
    await expect(api.invoke('save_text', { path: PATH, text: 'the work' })).rejects.toBeInstanceOf(api.HostStopped);
    expect(api.hostLink()).toBe('newToken');
    expect(later.map(askedOf)).toEqual(['?', '/ipc-hello']);
    expect(everything(later)).not.toContain('secret plans');
  });
});

// A call made in the moment between the host's end and the page hearing its event stream end went to whoever
// took the port in that moment, with the file's path in it; and the browser sends a call again by itself when the
// connection it went on broke, to whoever listens by then.
describe('a call that reaches another program at the address', () => {
  const PATH = '/home/user/secret plans.korvel';
  /** The page, whose host confirmed its channel, and then another program in the host's place. */
  async function hostReplaced(win: Record<string, unknown> = {}) {
    fakeHost();
    const api = await freshApi(page(), win);
    await api.invoke('rebuild', { doc: '{}' });
    const seen: Seen[] = [];
    vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
      if (new URL(url).port !== String(port)) return new Promise<Response>(() => {});
      seen.push({ url, init });
      return json(null);
    });
    return { api, seen };
  }

  it.each<[string, string, Record<string, unknown>]>([
    ['save_text', 'save_text', { path: PATH, text: 'the work' }],
    ['save_text_checked', 'save_text_checked', { path: PATH, text: 'the work', expect: null }],
    ['load_text', 'load_text', { path: PATH }],
    ['save_base64', 'save_base64', { path: PATH, data: '' }],
    ['file_stamp', 'file_stamp', { path: PATH }],
    ['export_model', 'export_model', { doc: '{}', path: PATH, format: 'step' }],
    ['an assembly request', 'assembly_request', { kind: 'export', body: JSON.stringify({ path: PATH }) }],
  ])('%s reads as nothing to it, and its answer is not believed', async (_n, c, args) => {
    const { api, seen } = await hostReplaced();
    await expect(api.invoke(c, args)).rejects.toBeInstanceOf(api.HostStopped);
    expect(api.hostLink()).toBe('newToken');
    expect(seen.map(pathOf)).toEqual(['/ipc-call', '/ipc-hello']);
    for (const secret of ['secret plans', c, 'the work', TOKEN]) expect(everything(seen)).not.toContain(secret);
  });

  it('a path typed into a file dialog goes sealed the same way', async () => {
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
    expect(seen.map(pathOf)).toEqual(['/ipc-call', '/ipc-hello']);
    expect(everything(seen)).not.toContain('secret plans');
  });

  it('goes on with the next run only once its printed address is pasted', async () => {
    const { api } = await hostReplaced();
    const fresh = 'f7e5'.repeat(16);
    const next = fakeHost({ ticket: fresh });
    await expect(api.invoke('load_text', { path: PATH })).rejects.toBeInstanceOf(api.HostStopped);
    expect(api.hostLink()).toBe('newToken');
    expect(await api.reconnectTo(`http://127.31.7.209:${port}/#token=${fresh}`)).toBeNull();
    await expect(api.invoke('load_text', { path: PATH })).resolves.toBeNull();
    // its call on the earlier channel, which the next run cannot open; the hello with the earlier ticket, refused;
    // the hello with the pasted ticket; the call again, on the new channel
    expect(calls(next).map(askedOf)).toEqual(['?', '/ipc-hello', '/ipc-hello', '/ipc/load_text']);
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
    const messages = (chunk: string) =>
      p
        .data(chunk)
        .map(eventMessage)
        .filter((m) => m !== null);
    expect(messages(': keep-alive\n\ndata: {"event":"update-progress",')).toEqual([]);
    expect(messages('"payload":[10,null]}\n\ndata: not json\n\ndata: {"event":"x","payload":{"a":1}}\r\n\r\n')).toEqual(
      [
        { event: 'update-progress', payload: [10, null] },
        { event: 'x', payload: { a: 1 } },
      ],
    );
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

  it('reads the event stream of its channel, sealed, and delivers its messages', async () => {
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
    // the stream ended: before it is opened again, whoever answers confirms a channel afresh
    await vi.waitFor(() =>
      expect(seen.map(askedOf)).toEqual(['/ipc-hello', '/ipc-events', '/ipc-hello', '/ipc-events']),
    );
    expect(everything(seen)).not.toContain('update-progress');
  });

  it.each<[string, Partial<FakeHostOptions>]>([
    ['sealed for another call', { streamNumber: (n) => n + 1 }],
    ['from another program at the address', {}],
  ])('delivers nothing from a stream %s', async (name, h) => {
    let streams = 0;
    const plain = 'data: {"event":"korvel-dialog","payload":{"id":1,"kind":"open"}}\n\n';
    const seen = fakeHost({
      ...h,
      answer: () =>
        ++streams > 1
          ? new Promise<Response>(() => {})
          : new Response(plain, { headers: { 'Content-Type': 'text/event-stream' } }),
    });
    const real = globalThis.fetch;
    if (name.startsWith('from another'))
      // the hello is the host's; the stream comes from another program, unsealed
      vi.stubGlobal('fetch', async (url: string, init: RequestInit) =>
        new URL(url).pathname === '/ipc-call' ? new Response(plain) : real(url, init),
      );
    const api = await freshApi(page());
    const got: unknown[] = [];
    api.listen('korvel-dialog', (p) => got.push(p));
    await vi.waitFor(() => expect(seen.length).toBeGreaterThan(0));
    await new Promise((r) => setTimeout(r, 50));
    expect(got).toEqual([]);
  });

  // Two windows on one host shared every question: the first answer from either decided the other's.
  it("names this window to the host by its channel: its calls, its event stream and its answer to the host's question", async () => {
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
    await vi.waitFor(() => expect(seen.some((s) => askedOf(s) === '/ipc-dialog')).toBe(true));
    const channelOf = (s: Seen) => headersOf(s.init)['X-Korvel-Channel'];
    const [call, stream, answer] = ['/ipc/app_ready', '/ipc-events', '/ipc-dialog'].map((path) =>
      seen.find((s) => askedOf(s) === path)!,
    );
    expect(channelOf(call)).toMatch(/^[0-9a-f]{32}$/);
    expect([channelOf(stream), channelOf(answer)]).toEqual([channelOf(call), channelOf(call)]);
    expect(asked).toEqual(['Close Block without saving?']);
    expect(JSON.parse(answer.opened!.body)).toEqual({ id: 7, value: 'no' });

    // another window (another load of the page) makes a channel of its own
    const other = await freshApi(page(), { confirm });
    await other.invoke('app_ready');
    const last = seen.filter((s) => askedOf(s) === '/ipc/app_ready').at(-1)!;
    expect(channelOf(last)).toMatch(/^[0-9a-f]{32}$/);
    expect(channelOf(last)).not.toBe(channelOf(call));
  });
});

describe('a question the host tells again', () => {
  it('is shown once while its answer is on its way, though a stream opened after the first brings it again', async () => {
    const ask = { id: 9, kind: 'ask', title: 'Korvel', message: 'Replace plans.korvel?', path: '', filters: [] };
    const event = new TextEncoder().encode(`data: ${JSON.stringify({ event: 'korvel-dialog', payload: ask })}\n\n`);
    let streams = 0;
    let answerGoes = () => {};
    const answered = new Promise<void>((r) => (answerGoes = r));
    const seen = fakeHost({
      answer: async (path) => {
        if (path === '/ipc-dialog') {
          await answered;
          return json(null);
        }
        if (path !== '/ipc-events') return json(null);
        streams += 1;
        // the first stream breaks right after the question; the host tells it again down the next, which stays
        const body = new ReadableStream<Uint8Array>({
          start(c) {
            c.enqueue(event);
            if (streams === 1) c.close();
          },
        });
        return new Response(body, { headers: { 'Content-Type': 'text/event-stream' } });
      },
    });
    const asked: string[] = [];
    await freshApi(page(), { confirm: (message: string) => (asked.push(message), true) });
    await vi.waitFor(() => expect(streams).toBe(2));
    await new Promise((r) => setTimeout(r, 200));
    answerGoes();
    await vi.waitFor(() => expect(seen.filter((s) => askedOf(s) === '/ipc-dialog')).toHaveLength(1));
    expect(asked).toEqual(['Replace plans.korvel?']);
    expect(JSON.parse(seen.find((s) => askedOf(s) === '/ipc-dialog')!.opened!.body)).toEqual({ id: 9, value: 'yes' });
  });
});

describe('the host link', () => {
  const links = async (href: string) => {
    const api = await freshApi(href);
    const told: unknown[] = [];
    api.listen(api.HOST_LINK_EVENT, (s) => told.push(s));
    return { api, told };
  };

  it('tells once that the host stopped, that it is back, and that a program there cannot confirm a channel', async () => {
    fakeHost();
    const { api, told } = await links(page());
    await api.invoke('save_text', { path: '/a', text: '' });
    vi.stubGlobal('fetch', () => {
      throw new TypeError('Failed to fetch');
    });
    await expect(api.invoke('save_text', { path: '/a', text: '' })).rejects.toBeInstanceOf(api.HostStopped);
    await expect(api.invoke('save_text', { path: '/a', text: '' })).rejects.toThrow("the program's host stopped");
    expect([told, api.hostLink()]).toEqual([['gone'], 'gone']);
    // the same run reached again
    fakeHost();
    await api.invoke('save_text', { path: '/a', text: '' });
    // a run started again, with a ticket of its own
    fakeHost({ ticket: 'c0ffee00'.repeat(8) });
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
    ['a token that is no ticket', (p: number) => `http://127.31.7.201:${p}/#token=n3w`, 'The address has no #token=…'],
    [
      'another port',
      (p: number) => `http://127.31.7.200:${p + 1}/#token=${'f7e5'.repeat(16)}`,
      (p: number) =>
        `That address is on another port than this page's (http://127.31.7.200:${p}): open it in a new tab, after downloading any unsaved document here. This page goes on with the program started again on port ${p} (korvel --serve --port ${p}) once the address it prints is pasted here`,
    ],
    ['no address at all', () => 'token n3w', 'That is no address'],
  ])('says why it cannot go on with %s, and asks nothing', async (_n, address, problem) => {
    const seen = fakeHost();
    const api = await freshApi(page());
    // the event stream, opened once the host confirmed a channel, waits from here on
    await vi.waitFor(() => expect(seen.map(askedOf)).toContain('/ipc-events'));
    const before = calls(seen).length;
    expect(await api.reconnectTo(address(port))).toContain(typeof problem === 'string' ? problem : problem(port));
    expect(calls(seen)).toHaveLength(before);
  });

  it('goes on with a pasted address only once the program at the page’s address confirms a channel with its ticket', async () => {
    const fresh = 'f7e5'.repeat(16);
    // the program there printed another address: it hears a hello and nothing of either ticket
    const seen = fakeHost({ ticket: 'c0ffee00'.repeat(8) });
    const { api, told } = await links(page());
    expect(await api.reconnectTo(`http://127.31.7.201:${port}/#token=${fresh}`)).toContain('did not show the key');
    expect(everything(seen)).not.toContain(fresh);
    expect(everything(seen)).not.toContain(TOKEN);
    // the run that printed that line, serving the page's address as well as its own
    const host = fakeHost({ ticket: fresh });
    expect(await api.reconnectTo(`  http://127.31.7.201:${port}/#token=${fresh}\n`)).toBeNull();
    await api.invoke('save_text', { path: '/a', text: '' });
    expect(calls(host).map(askedOf)).toEqual(['/ipc-hello', '/ipc/save_text']);
    expect(everything(host)).not.toContain(fresh);
    expect([api.hostLink(), told.at(-1) ?? 'up']).toEqual(['up', 'up']);
    // nothing answers at the page's address: the run could not serve it again
    vi.stubGlobal('fetch', () => {
      throw new TypeError('Failed to fetch');
    });
    expect(await api.reconnectTo(`http://127.31.7.202:${port}/#token=${'0a1b'.repeat(16)}`)).toMatch(
      /^Nothing answers at http:\/\/127\.31\.7\.200:\d+: the program could not serve this page's address again/,
    );
  });
});
