// @vitest-environment jsdom
// The banner of a page whose host went away: what it says, the downloads of the unsaved documents, the
// address of a host started again with a new key, and what a page opened without its key says.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { resetStore, workPoint } from '../model/store/storeFixture';
import { followActiveDocument, newTab, resetDocs, useDocs } from './docs';
import { fire, mount, typeInto, unmount } from './domFixture';
import { reconnectTo } from '../kernel/api';
import {
  HOST_BACK_TEXT,
  HOST_GONE_TEXT,
  HOST_STOPPED_LINE,
  HOST_UNPROVEN_TEXT,
  HostBanner,
  NO_KEY_LINE,
} from './HostBanner';
import { withShellEnvironments } from './environmentFixture';
import { SketchBuilder } from '../sketch/builder';
import { ORIGIN_PLANES, type SketchFeature } from '../model/types';

withShellEnvironments();

const host = vi.hoisted(() => ({
  listeners: new Set<(s: unknown) => void>(),
  link: 'up' as string,
  reconnect: null as string | null,
  withoutKey: false,
}));

vi.mock('../kernel/api', () => ({
  hasKernel: () => true,
  ask: vi.fn(async () => true),
  HOST_LINK_EVENT: 'korvel-host',
  hostLink: () => host.link,
  openedWithoutKey: () => host.withoutKey,
  reconnectTo: vi.fn(async () => host.reconnect),
  listen: (_event: string, h: (s: unknown) => void) => {
    host.listeners.add(h);
    return () => host.listeners.delete(h);
  },
}));

const tell = (state: string) => act(() => host.listeners.forEach((h) => h(state)));

/** The downloads the banner hands the browser: each file's name and text. */
const downloads: { name: string; text: Promise<string> }[] = [];
let unfollow = () => {};
beforeEach(() => {
  resetStore();
  resetDocs();
  Object.assign(host, { link: 'up', reconnect: null, withoutKey: false });
  host.listeners.clear();
  downloads.length = 0;
  unfollow = followActiveDocument();
  URL.revokeObjectURL = () => {};
  HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
    downloads.push({ name: this.download, text: textOf(made.get(this.href)!) });
  };
});
afterEach(() => {
  unmount();
  unfollow();
});

const made = new Map<string, Blob>();
const textOf = (blob: Blob) =>
  new Promise<string>((done) => {
    const reader = new FileReader();
    reader.onload = () => done(reader.result as string);
    reader.readAsText(blob);
  });
const create = URL.createObjectURL;
beforeEach(() => {
  made.clear();
  URL.createObjectURL = (blob: Blob) => {
    const url = `blob:${made.size}`;
    made.set(url, blob);
    return url;
  };
});
afterEach(() => {
  URL.createObjectURL = create;
});

const banner = () => document.querySelector<HTMLElement>('.host-banner');

describe('the host banner', () => {
  it('shows nothing while the host answers, says so when it stops and goes when it is back', () => {
    mount(<HostBanner />);
    expect(banner()).toBeNull();
    tell('gone');
    expect(banner()!.querySelector('.update-head')!.textContent).toBe(HOST_STOPPED_LINE);
    tell('up');
    expect(banner()).toBeNull();
    expect(useStore.getState().message?.text).toBe(HOST_BACK_TEXT);
  });

  it('offers each unsaved document as a download of the file a save would write', async () => {
    useStore.getState().commit([workPoint('a')]);
    newTab('part');
    newTab('part');
    useStore.getState().commit([workPoint('c')]);
    host.link = 'gone';
    mount(<HostBanner />);
    const buttons = [...banner()!.querySelectorAll('.host-downloads button')];
    expect(buttons.map((b) => b.textContent)).toEqual(['Download Part1', 'Download Part3']);
    // a background tab's download leaves the active tab where it is (a switch rebuilt without the host)
    fire(buttons[0], 'click');
    expect(useDocs.getState().active).toBe('doc3');
    expect(useStore.getState().features.map((f) => f.id)).toEqual(['c']);
    fire(buttons[1], 'click');
    expect(downloads.map((d) => d.name)).toEqual(['Part1.korvel', 'Part3.korvel']);
    const files = await Promise.all(
      downloads.map(async (d) => JSON.parse(await d.text) as { format: string; features: { id: string }[] }),
    );
    expect(files.map((f) => [f.format, f.features.map((x) => x.id)])).toEqual([
      ['korvel', ['a']],
      ['korvel', ['c']],
    ]);
    expect(useDocs.getState().tabs.map((t) => t.dirty)).toEqual([true, false, true]);
  });

  it('offers a document whose only unsaved work is an open sketch, and its download holds what the sketch shows', async () => {
    useStore.getState().startSketch(ORIGIN_PLANES.XY);
    const b = new SketchBuilder();
    b.line(b.point(0, 0), b.point(10, 0));
    useStore.getState().setSketch(b.sk);
    useStore.setState({ dirty: false });
    host.link = 'gone';
    mount(<HostBanner />);
    const buttons = [...banner()!.querySelectorAll('.host-downloads button')];
    expect(buttons.map((x) => x.textContent)).toEqual(['Download Part1']);
    fire(buttons[0], 'click');
    const file = JSON.parse(await downloads[0].text) as { features: SketchFeature[] };
    expect(file.features.map((f) => f.sketch.entities.map((e) => e.kind))).toEqual([['line']]);
  });

  // A 3D sketch is no step of the part until OK: a download of its document, parked or in front, held the part
  // without its points and said nothing.
  it.each([
    ['in a background tab', true],
    ['in the active tab', false],
  ])('says what to do instead of downloading a document whose 3D sketch runs changed %s', (_, parked) => {
    const S = () => useStore.getState();
    S().startCommand('sketch3d');
    S().updateDraft({ points: [[0, 0, 0]] } as never);
    S().updateDraft({
      points: [
        [0, 0, 0],
        [5, 0, 0],
      ],
    } as never);
    const running = S().command;
    if (parked) newTab('part');
    host.link = 'gone';
    mount(<HostBanner />);
    const buttons = [...banner()!.querySelectorAll('.host-downloads button')];
    expect(buttons.map((x) => x.textContent)).toEqual(['Download Part1']);
    fire(buttons[0], 'click');
    expect(downloads).toEqual([]);
    expect(S().message).toEqual({ text: 'Part1: Finish or cancel 3D Sketch before saving', level: 'error' });
    // nothing was touched: the command still runs with its tab, which is still unsaved
    expect(useDocs.getState().tabs.map((t) => t.dirty)).toEqual(parked ? [true, false] : [true]);
    expect(useDocs.getState().active).toBe(parked ? 'doc2' : 'doc1');
    if (!parked) expect(S().command).toBe(running);
  });

  // No run takes an earlier run's key: whether nothing answers at the address or a program there cannot show this
  // page's key, the page asks for the address the program printed when it started again.
  it.each([
    ['nothing answers', 'gone', HOST_GONE_TEXT],
    ['a program answers without the key', 'newToken', HOST_UNPROVEN_TEXT],
  ])('takes the address of the next run when %s, and says why one will not do', async (_n, link, line) => {
    host.link = link;
    mount(<HostBanner />);
    // a program that cannot show the key is no host of this page: the page says its host stopped
    expect(banner()!.querySelector('.update-head')!.textContent).toBe(HOST_STOPPED_LINE);
    expect(banner()!.querySelector('.update-line')!.textContent).toBe(line);
    const input = banner()!.querySelector('input')!;
    host.reconnect = "That address is not this page's (http://127.31.7.200:4000): open it in a new tab";
    typeInto(input, 'http://127.31.7.201:4001/#token=abc');
    await act(async () => fire(banner()!.querySelector('button[type="submit"]')!, 'click'));
    expect(banner()!.querySelector('.update-error')!.textContent).toBe(host.reconnect);
    expect(vi.mocked(reconnectTo)).toHaveBeenLastCalledWith('http://127.31.7.201:4001/#token=abc');
  });

  // A reload comes without the key, which the page took out of its address: it was a broken page that said nothing.
  it('tells a page opened without its key to open the address the program printed, whatever the link', () => {
    host.withoutKey = true;
    mount(<HostBanner />);
    expect(banner()!.dataset.state).toBe('noKey');
    expect(banner()!.querySelector('.update-head')!.textContent).toBe(NO_KEY_LINE);
    expect(banner()!.querySelector('.update-line')!.textContent).toMatch(
      /^Open the address the program printed when it started, http:\/\/127\.…\/#token=…: /,
    );
    tell('gone');
    expect(banner()!.dataset.state).toBe('noKey');
  });
});
