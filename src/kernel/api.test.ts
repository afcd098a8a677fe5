// The command bridge over a fake fetch: requests, the token, answers by content type, rejections, events.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  EventStreamParser,
  HostStopped,
  appReady,
  ask,
  hasKernel,
  invoke,
  loadBytes,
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
    port: url.port,
  });
}

afterEach(() => vi.unstubAllGlobals());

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
    ['http://127.0.0.1:4000/#token=abc', true],
    ['http://127.0.0.1:4000/', false],
    ['https://example.com/index.html', false],
  ])('%s -> %s', (href, expected) => {
    at(href);
    expect(hasKernel()).toBe(expected);
  });
  it('is false without a page', () => expect(hasKernel()).toBe(false));
});

describe('invoke', () => {
  beforeEach(() => at('http://127.0.0.1:4000/index.html#token=t0k'));

  it('POSTs the JSON arguments to /ipc/<command> on the page origin with the token', async () => {
    const seen = fakeFetch(() => new Response('null', { headers: { 'Content-Type': 'application/json' } }));
    await expect(invoke('save_text', { path: '/tmp/a.korvel', text: 'x' })).resolves.toBeNull();
    expect(seen).toHaveLength(1);
    expect(seen[0].url).toBe('http://127.0.0.1:4000/ipc/save_text');
    expect(seen[0].init.method).toBe('POST');
    expect(JSON.parse(seen[0].init.body as string)).toEqual({ path: '/tmp/a.korvel', text: 'x' });
    expect((seen[0].init.headers as Record<string, string>)['X-Korvel-Token']).toBe('t0k');
  });

  it('keeps the order of calls made after in-place ones, while a long rebuild holds up nothing', async () => {
    const sent: string[] = [];
    const answers = new Map<string, () => void>();
    vi.stubGlobal('fetch', (url: string) => {
      const command = url.replace(/.*\/ipc\//, '');
      sent.push(command);
      return new Promise<Response>((ok) =>
        answers.set(command, () => ok(new Response('null', { headers: { 'Content-Type': 'application/json' } }))),
      );
    });
    const settle = () => new Promise((r) => setTimeout(r, 10));
    const step = invoke('splash_status', { text: 'Starting', pct: 50 });
    const rebuild = invoke('rebuild', { doc: '{}' });
    await settle();
    expect(sent).toEqual(['splash_status']); // the rebuild waits for the step that announced it
    answers.get('splash_status')!();
    await step;
    await settle();
    expect(sent).toEqual(['splash_status', 'rebuild']);
    const ready = invoke('app_ready');
    await settle();
    expect(sent).toEqual(['splash_status', 'rebuild', 'app_ready']); // not held up by the rebuild in flight
    answers.get('app_ready')!();
    answers.get('rebuild')!();
    await expect(Promise.all([ready, rebuild])).resolves.toEqual([null, null]);
  });

  it('a refused in-place call does not hold up the calls after it', async () => {
    const seen = fakeFetch(() => new Response('no such file', { status: 500 }));
    await expect(invoke('load_text', { path: '/missing' })).rejects.toThrow('no such file');
    await expect(invoke('load_text', { path: '/missing' })).rejects.toThrow('no such file');
    expect(seen).toHaveLength(2);
  });

  it('sends no token header under the desktop scheme', async () => {
    at('korvel://app/index.html');
    const seen = fakeFetch(() => new Response('"text"', { headers: { 'Content-Type': 'application/json' } }));
    await expect(invoke('load_text', { path: '/a' })).resolves.toBe('text');
    expect(seen[0].url).toBe('korvel://app/ipc/load_text');
    expect(seen[0].init.headers).not.toHaveProperty('X-Korvel-Token');
  });

  it.each([
    ['[1,{"a":null}]', [1, { a: null }]],
    ['{"available":false}', { available: false }],
    ['"a \\"quoted\\" text"', 'a "quoted" text'],
    ['', null],
  ])('parses JSON answer %s', async (body, value) => {
    fakeFetch(() => new Response(body, { headers: { 'Content-Type': 'application/json' } }));
    await expect(invoke('x')).resolves.toEqual(value);
  });

  it('resolves raw bytes as an ArrayBuffer', async () => {
    fakeFetch(
      () => new Response(new Uint8Array([0, 1, 254, 255]), { headers: { 'Content-Type': 'application/octet-stream' } }),
    );
    const bytes = await loadBytes('/tmp/a.stl');
    expect(bytes).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(bytes)]).toEqual([0, 1, 254, 255]);
  });

  it('rejects with an Error carrying the rejection text', async () => {
    fakeFetch(() => new Response('document error: missing field `features` at line 1 column 2', { status: 400 }));
    const err = await invoke('rebuild', { doc: '{}' }).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect((err as Error).message).toBe('document error: missing field `features` at line 1 column 2');
  });

  it('rejects with an Error saying the host stopped when the host cannot be reached', async () => {
    vi.stubGlobal('fetch', async () => {
      throw new TypeError('Failed to fetch');
    });
    const err = await invoke('app_ready').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(HostStopped);
    expect((err as Error).message).toBe("the program's host stopped; your open documents are kept in this page");
    expect(((err as Error).cause as Error).message).toBe('Failed to fetch');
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
      'http://127.0.0.1:4000/#token=abc',
      's',
      false,
      ['a.step already exists. Replace it?'],
      null,
    ],
    [
      'in a browser, onto an existing file, Yes',
      'http://127.0.0.1:4000/#token=abc',
      's',
      true,
      ['a.step already exists. Replace it?'],
      '/w/a.step',
    ],
    ['in a browser, onto a new file', 'http://127.0.0.1:4000/#token=abc', null, false, [], '/w/a.step'],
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
    expect(seen.map((s) => [s.url.split('/ipc/')[1], JSON.parse(s.init.body as string)])).toEqual([
      ['splash_status', { text: 'Ready', pct: 100 }],
      ['app_ready', {}],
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

// The module wires itself to the page when it loads, so these tests load a fresh copy per page.
async function freshApi(href: string, win: Record<string, unknown> = {}) {
  vi.resetModules();
  at(href);
  vi.stubGlobal('window', win);
  return import('./api');
}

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

  it('reads the loopback host event stream with the token and delivers its messages', async () => {
    const seen: { url: string; init: RequestInit }[] = [];
    const chunks = [
      ': keep-alive\n\ndata: {"event":"update-progress","payload":[5,',
      'null]}\n\ndata: {"event":"update-progress","payload":[9,9]}\n\n',
    ];
    let send = () => {};
    const sent = new Promise<void>((r) => (send = r));
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      seen.push({ url, init });
      if (seen.length > 1) return new Promise<Response>(() => {}); // the reconnection waits forever
      const body = new ReadableStream<Uint8Array>({
        async start(controller) {
          await sent; // the host speaks once the page listens
          for (const c of chunks) controller.enqueue(new TextEncoder().encode(c));
          controller.close();
        },
      });
      return new Response(body, { headers: { 'Content-Type': 'text/event-stream' } });
    });
    const api = await freshApi('http://127.0.0.1:4000/#token=s3cret');
    const got: unknown[] = [];
    api.listen('update-progress', (p) => got.push(p));
    send();
    await vi.waitFor(() =>
      expect(got).toEqual([
        [5, null],
        [9, 9],
      ]),
    );
    expect(seen[0].url).toBe('http://127.0.0.1:4000/ipc-events');
    expect((seen[0].init.headers as Record<string, string>)['X-Korvel-Token']).toBe('s3cret');
  });

  // Two windows on one host shared every question: the first answer from either decided the other's.
  it("names this window to the host in its calls, its event stream and its answer to the host's question", async () => {
    const seen: Seen[] = [];
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      seen.push({ url, init });
      if (!url.endsWith('/ipc-events'))
        return new Response('null', { headers: { 'Content-Type': 'application/json' } });
      if (seen.filter((s) => s.url.endsWith('/ipc-events')).length > 1) return new Promise<Response>(() => {});
      const ask = {
        id: 7,
        kind: 'ask',
        title: 'Korvel',
        message: 'Close Block without saving?',
        path: '',
        filters: [],
      };
      const event = `data: ${JSON.stringify({ event: 'korvel-dialog', payload: ask })}\n\n`;
      return new Response(new Blob([event]).stream(), { headers: { 'Content-Type': 'text/event-stream' } });
    });
    const asked: string[] = [];
    const confirm = (message: string) => (asked.push(message), false);
    const api = await freshApi('http://127.0.0.1:4000/#token=s3cret', { confirm });
    await api.invoke('app_ready');
    await vi.waitFor(() => expect(seen.some((s) => s.url.endsWith('/ipc-dialog'))).toBe(true));
    const page = (s: Seen) => (s.init.headers as Record<string, string>)['X-Korvel-Page'];
    const [call, stream, answer] = ['/ipc/app_ready', '/ipc-events', '/ipc-dialog'].map((path) =>
      seen.find((s) => s.url.endsWith(path))!,
    );
    expect(page(call)).toMatch(/^[0-9a-f]{32}$/);
    expect([page(stream), page(answer)]).toEqual([page(call), page(call)]);
    expect(asked).toEqual(['Close Block without saving?']);
    expect(JSON.parse(answer.init.body as string)).toEqual({ id: 7, value: 'no' });

    // another window (another load of the page) is another page to the host
    const other = await freshApi('http://127.0.0.1:4000/#token=s3cret', { confirm });
    await other.invoke('app_ready');
    expect(page(seen.at(-1)!)).toMatch(/^[0-9a-f]{32}$/);
    expect(page(seen.at(-1)!)).not.toBe(page(call));
  });
});

describe('the host link', () => {
  const links = async (href: string) => {
    const api = await freshApi(href);
    const told: unknown[] = [];
    api.listen(api.HOST_LINK_EVENT, (s) => told.push(s));
    return { api, told };
  };

  it('tells once that the host stopped, that it is back, and that a host refuses the page', async () => {
    let answer: () => Response | never = () => {
      throw new TypeError('Failed to fetch');
    };
    // the event stream's own requests wait forever: these calls alone move the link
    vi.stubGlobal('fetch', async (url: string) => (url.endsWith('/ipc-events') ? new Promise(() => {}) : answer()));
    const { api, told } = await links('http://127.0.0.1:4000/#token=t0k');
    await expect(api.invoke('save_text', { path: '/a', text: '' })).rejects.toBeInstanceOf(api.HostStopped);
    await expect(api.invoke('save_text', { path: '/a', text: '' })).rejects.toThrow("the program's host stopped");
    expect([told, api.hostLink()]).toEqual([['gone'], 'gone']);
    answer = () => new Response('null', { headers: { 'Content-Type': 'application/json' } });
    await api.invoke('save_text', { path: '/a', text: '' });
    answer = () => new Response('missing or wrong token', { status: 403 });
    await expect(api.invoke('save_text', { path: '/a', text: '' })).rejects.toThrow('missing or wrong token');
    expect(told).toEqual(['gone', 'up', 'newToken']);
  });

  it('a command the host rejects leaves the link up', async () => {
    vi.stubGlobal('fetch', async (url: string) =>
      url.endsWith('/ipc-events') ? new Promise(() => {}) : new Response('/a: Permission denied', { status: 500 }),
    );
    const { api, told } = await links('http://127.0.0.1:4000/#token=t0k');
    await expect(api.invoke('save_text', { path: '/a', text: '' })).rejects.toThrow('Permission denied');
    expect(told).toEqual([]);
  });

  it.each([
    ['the printed line of a host at the same address', 'http://127.0.0.1:4000/#token=n3w', null],
    ['an address with no token', 'http://127.0.0.1:4000/', 'The address has no #token=…'],
    ['another address', 'http://127.0.0.1:4001/#token=n3w', 'This page can only go on with a host at'],
    ['no address at all', 'token n3w', 'That is no address'],
  ])('goes on with %s, or says why not', async (_n, address, problem) => {
    vi.stubGlobal('fetch', async () => new Promise(() => {}));
    const api = await freshApi('http://127.0.0.1:4000/#token=old');
    const loc = globalThis.location as unknown as { hash: string };
    const said = api.reconnectTo(address);
    if (problem === null) {
      expect(said).toBeNull();
      expect(loc.hash).toBe('token=n3w');
    } else {
      expect(said).toContain(problem);
      expect(loc.hash).toBe('#token=old');
    }
  });
});
