// @vitest-environment jsdom
// The page's code fetched while its host is proven: every pinned script not yet held, under its pin, only once a
// loopback host has proved itself, again after a failure when a host proves itself; nothing in the desktop window.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const host = vi.hoisted(() => ({
  desktop: false,
  proven: true,
  listeners: new Set<(s: unknown) => void>(),
}));

vi.mock('./api', () => ({
  HOST_LINK_EVENT: 'korvel-host',
  HOST_STOPPED_TEXT: 'the host stopped',
  hasKernel: () => true,
  inDesktopWindow: () => host.desktop,
  hostProven: async () => host.proven,
  listen: (_e: string, h: (s: unknown) => void) => {
    host.listeners.add(h);
    return () => host.listeners.delete(h);
  },
}));

const PINS = {
  './assets/main-A.js': 'sha384-main',
  './assets/Drawing-B.js': 'sha384-drawing',
  './assets/tracer-C.js': 'sha384-tracer',
  './assets/style-D.css': 'sha384-style',
  './fonts/DejaVuSans.ttf': 'sha384-font',
};

/** A page as the build writes it: its import map of pins and its own module script. */
function page(pins: unknown = PINS, map = JSON.stringify({ integrity: pins })) {
  document.head.innerHTML =
    `<script type="importmap">${map}</script>` + '<script type="module" src="./assets/main-A.js"></script>';
}

const preloads = () =>
  [...document.querySelectorAll<HTMLLinkElement>('link[rel="modulepreload"]')].map((l) => ({
    href: l.href.replace(location.origin, ''),
    integrity: l.integrity,
    crossOrigin: l.crossOrigin,
  }));
const settle = () => new Promise((r) => setTimeout(r, 0));

async function fresh() {
  vi.resetModules();
  return import('./code');
}

beforeEach(() => {
  Object.assign(host, { desktop: false, proven: true });
  host.listeners.clear();
  page();
});
afterEach(() => vi.unstubAllGlobals());

describe('pinnedFiles', () => {
  it('reads each pin by its absolute address', async () => {
    const { pinnedFiles } = await fresh();
    expect(pinnedFiles().get(`${location.origin}/assets/Drawing-B.js`)).toBe('sha384-drawing');
    expect(pinnedFiles().size).toBe(5);
  });

  it.each([
    ['no import map', null],
    ['a broken one', '{"integrity":'],
    ['one without pins', '{"imports":{}}'],
  ])('finds none in a page with %s', async (_n, map) => {
    if (map === null) document.head.innerHTML = '';
    else page(undefined, map);
    const { pinnedFiles } = await fresh();
    expect(pinnedFiles().size).toBe(0);
  });
});

describe('preloadCode', () => {
  it('fetches every pinned script but the running one, under its pin, once the host is proven', async () => {
    const { preloadCode } = await fresh();
    preloadCode();
    await settle();
    expect(preloads()).toEqual([
      { href: '/assets/Drawing-B.js', integrity: 'sha384-drawing', crossOrigin: '' },
      { href: '/assets/tracer-C.js', integrity: 'sha384-tracer', crossOrigin: '' },
    ]);
    preloadCode();
    await settle();
    expect(preloads()).toHaveLength(2);
  });

  it('asks nothing while no host has proved itself, and goes on once one does', async () => {
    host.proven = false;
    const { preloadCode } = await fresh();
    preloadCode();
    await settle();
    expect(preloads()).toEqual([]);
    host.proven = true;
    host.listeners.forEach((h) => h('up'));
    await settle();
    expect(preloads().map((p) => p.href)).toEqual(['/assets/Drawing-B.js', '/assets/tracer-C.js']);
  });

  it('asks again for a script that failed, when a host next proves itself', async () => {
    const { preloadCode } = await fresh();
    preloadCode();
    await settle();
    const drawing = document.querySelector<HTMLLinkElement>('link[href$="Drawing-B.js"]')!;
    drawing.onerror!(new Event('error'));
    expect(preloads().map((p) => p.href)).toEqual(['/assets/tracer-C.js']);
    host.listeners.forEach((h) => h('gone'));
    await settle();
    expect(preloads()).toHaveLength(1);
    host.listeners.forEach((h) => h('up'));
    await settle();
    expect(preloads().map((p) => p.href)).toEqual(['/assets/tracer-C.js', '/assets/Drawing-B.js']);
  });

  it('leaves the desktop window’s code to load on first use', async () => {
    host.desktop = true;
    const { preloadCode } = await fresh();
    preloadCode();
    await settle();
    expect(preloads()).toEqual([]);
  });
});

describe('pinnedBytes', () => {
  it('takes a pinned file only under its pin, and never asks for a file without one', async () => {
    const asked: [string, RequestInit | undefined][] = [];
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      asked.push([url.replace(location.origin, ''), init]);
      return new Response(new Uint8Array([1, 2]));
    });
    const { pinnedBytes, UNPINNED_TEXT } = await fresh();
    expect(new Uint8Array(await pinnedBytes('/fonts/DejaVuSans.ttf'))).toEqual(new Uint8Array([1, 2]));
    for (const unpinned of ['/tips/line.png', '/assets/Other-Z.js', '/fonts/DejaVuSans.ttf?v=2'])
      await expect(pinnedBytes(unpinned)).rejects.toThrow(`${unpinned}: ${UNPINNED_TEXT}`);
    expect(asked).toEqual([['/fonts/DejaVuSans.ttf', { integrity: 'sha384-font' }]]);
    // nor in a page whose pins cannot be read
    page(undefined, '{"integrity":');
    await expect(pinnedBytes('/fonts/DejaVuSans.ttf')).rejects.toThrow(UNPINNED_TEXT);
    expect(asked).toHaveLength(1);
    page();
    // nothing is asked of an address whose host has not proved itself
    host.proven = false;
    await expect(pinnedBytes('/fonts/DejaVuSans.ttf')).rejects.toThrow('/fonts/DejaVuSans.ttf: the host stopped');
    expect(asked).toHaveLength(1);
  });
});
