// @vitest-environment jsdom
// The update banner against a fake host: the check, the offer, the question about unsaved documents, the
// download's progress, the restart and the failures, as the store holds them and as the banner shows them.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { commandOf } from '../environments/registry';
import { followActiveDocument, resetDocs, useDocs } from './docs';
import { registerPartModeller } from './partModeller/environment';
import { SketchBuilder } from '../sketch/builder';
import { ORIGIN_PLANES } from '../model/types';
import { fire, mount, unmount } from './domFixture';
import {
  CHECK_DELAY_MS,
  UpdateBanner,
  checkForUpdates,
  installUpdate,
  mb,
  registerUpdater,
  resetUpdate,
  unsavedQuestion,
  useUpdate,
  type Check,
} from './Updater';

// The fake host: each command answers through a handler the test sets; events go to the listeners.
const host = vi.hoisted(() => ({
  kernel: true,
  calls: [] as string[],
  commands: new Map<string, () => Promise<unknown>>(),
  listeners: new Map<string, Set<(payload: unknown) => void>>(),
  asks: [] as { message: string; opts: Record<string, unknown> }[],
  askAnswer: true as boolean | Error,
}));

vi.mock('../kernel/api', () => {
  const call = async (command: string) => {
    host.calls.push(command);
    const answer = host.commands.get(command);
    if (!answer) throw new Error(`no answer for ${command}`);
    return answer();
  };
  return {
    hasKernel: () => host.kernel,
    updateCheck: () => call('update_check'),
    updateInstall: () => call('update_install'),
    updateRestart: () => call('update_restart'),
    listen: (event: string, handler: (payload: unknown) => void) => {
      let set = host.listeners.get(event);
      if (!set) host.listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set.delete(handler);
    },
    ask: async (message: string, opts: Record<string, unknown>) => {
      host.asks.push({ message, opts });
      if (host.askAnswer instanceof Error) throw host.askAnswer;
      return host.askAnswer;
    },
  };
});

const U = () => useUpdate.getState();
const listening = () => host.listeners.get('update-progress')?.size ?? 0;

function emit(got: number, total: number | null) {
  act(() => host.listeners.get('update-progress')?.forEach((h) => h([got, total])));
}

/** An answer the test gives later. */
function later<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const found = (over: Partial<Check> = {}, notes: string | null = null): Check => ({
  current: '1.0.5',
  available: { version: '1.0.6', notes, date: null },
  auto: false,
  ...over,
});

function answer(command: string, value: unknown) {
  host.commands.set(command, async () => value);
}
function fail(command: string, text: string) {
  host.commands.set(command, async () => {
    throw new Error(text);
  });
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

function setDirty(names: [string, boolean][]) {
  useDocs.setState({
    tabs: names.map(([name, dirty], i) => ({ id: `doc${i + 1}`, name, dirty, snap: null })),
    active: 'doc1',
  });
}

const text = (el: Element, sel: string) => el.querySelector(sel)?.textContent ?? null;
const button = (el: Element, label: string) => [...el.querySelectorAll('button')].find((b) => b.textContent === label)!;

beforeEach(() => {
  resetStore();
  resetDocs();
  resetUpdate();
  host.kernel = true;
  host.calls = [];
  host.commands.clear();
  host.listeners.clear();
  host.asks = [];
  host.askAnswer = true;
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('sizes and the question', () => {
  it.each([
    [5_500_000, '5.5'],
    [0, '0.0'],
    [9_940_000, '9.9'],
    [10_000_000, '10'],
    [12_400_000, '12'],
    [123_456_789, '123'],
  ])('%d bytes read %s MB', (bytes, shown) => {
    expect(mb(bytes)).toBe(shown);
  });

  it.each([
    [['A'], 'A has unsaved changes.'],
    [['A', 'B', 'C'], 'A, B, C have unsaved changes.'],
  ])('names %j and says how many', (names, start) => {
    expect(unsavedQuestion(names)).toBe(
      `${start}\n\nKorvel restarts to finish the update, and unsaved changes are lost. Update anyway?`,
    );
  });
});

describe('checking for updates', () => {
  it('outside the desktop program only a manual check says so, and nothing is asked', async () => {
    host.kernel = false;
    await checkForUpdates(false);
    expect(useStore.getState().message).toBeNull();
    await checkForUpdates(true);
    expect(useStore.getState().message).toEqual({
      text: 'Updates are only available in the desktop app',
      level: 'error',
    });
    expect(host.calls).toEqual([]);
  });

  it('offers a found release with its trimmed notes, and clears an earlier failure', async () => {
    useUpdate.setState({ phase: 'error', error: 'offline' });
    answer('update_check', found({}, '  Fixes\nthe fillets \n'));
    await checkForUpdates(false);
    expect(U()).toMatchObject({ phase: 'available', current: '1.0.5', version: '1.0.6', notes: 'Fixes\nthe fillets' });
    expect(U().error).toBe('');
    expect(host.calls).toEqual(['update_check']);
  });

  it.each([
    ['an automatic', false, null],
    ['a manual', true, { text: 'Korvel 1.0.5 is the latest version', level: 'info' }],
  ])('%s check that finds nothing leaves the banner as it was', async (_n, manual, toast) => {
    useUpdate.setState({ phase: 'error', error: 'offline' });
    answer('update_check', { current: '1.0.5', available: null, auto: false });
    await checkForUpdates(manual);
    expect(U()).toMatchObject({ phase: 'error', error: 'offline' });
    expect(useStore.getState().message).toEqual(toast);
  });

  it.each([
    ['an automatic', false, null],
    ['a manual', true, { text: 'Could not check for updates: Could not fetch a valid release JSON', level: 'error' }],
  ])('%s check that fails goes to the console; the banner stays hidden', async (_n, manual, toast) => {
    fail('update_check', 'Could not fetch a valid release JSON');
    await checkForUpdates(manual);
    expect(console.warn).toHaveBeenCalledWith('update check failed', 'Could not fetch a valid release JSON');
    expect(useStore.getState().message).toEqual(toast);
    expect(U().phase).toBe('hidden');
    // the flag is cleared: the next check asks again
    answer('update_check', found());
    await checkForUpdates(false);
    expect(U().phase).toBe('available');
  });

  it('an empty answer changes nothing', async () => {
    answer('update_check', null);
    await checkForUpdates(true);
    expect(U().phase).toBe('hidden');
    expect(useStore.getState().message).toBeNull();
  });

  it('runs one check at a time: a second quick click does nothing', async () => {
    const check = later<Check>();
    host.commands.set('update_check', () => check.promise);
    const first = checkForUpdates(true);
    await checkForUpdates(true);
    expect(host.calls).toEqual(['update_check']);
    check.resolve(found());
    await first;
    expect(U().phase).toBe('available');
  });

  it.each(['downloading', 'installing'] as const)('while %s a manual check only says so', async (phase) => {
    useUpdate.setState({ phase });
    answer('update_check', found());
    await checkForUpdates(true);
    expect(host.calls).toEqual([]);
    expect(useStore.getState().message).toEqual({ text: 'An update is being installed', level: 'info' });
    await checkForUpdates(false);
    expect(host.calls).toEqual([]);
  });

  it('an automatic install starts at once, without asking about unsaved documents', async () => {
    setDirty([['Bracket', true]]);
    answer('update_check', found({ auto: true }));
    answer('update_install', null);
    host.commands.set('update_restart', () => new Promise(() => {}));
    await checkForUpdates(false);
    await settle();
    expect(host.asks).toEqual([]);
    expect(host.calls).toEqual(['update_check', 'update_install', 'update_restart']);
    expect(U().phase).toBe('installing');
  });
});

describe('installing', () => {
  beforeEach(() => useUpdate.setState({ phase: 'available', current: '1.0.5', version: '1.0.6' }));

  it('asks with the host dialog before unsaved documents are lost; Cancel changes nothing', async () => {
    setDirty([
      ['A', true],
      ['Clean', false],
      ['B', true],
      ['C', true],
    ]);
    host.askAnswer = false;
    await installUpdate(false);
    expect(host.asks).toEqual([
      {
        message: unsavedQuestion(['A', 'B', 'C']),
        opts: { title: 'Korvel', kind: 'warning', okLabel: 'Update anyway', cancelLabel: 'Cancel' },
      },
    ]);
    expect(host.calls).toEqual([]);
    expect(U().phase).toBe('available');

    host.askAnswer = true;
    answer('update_install', null);
    host.commands.set('update_restart', () => new Promise(() => {}));
    void installUpdate(false);
    await settle();
    expect(host.calls).toEqual(['update_install', 'update_restart']);
  });

  // A line in an open sketch was no unsaved work: the update restarted over it without a word.
  it('asks when the only unsaved work is a line in an open sketch', async () => {
    const offs = [registerPartModeller(), followActiveDocument()];
    useStore.getState().startSketch(ORIGIN_PLANES.XY);
    const b = new SketchBuilder();
    b.line(b.point(0, 0), b.point(10, 0));
    useStore.getState().setSketch(b.sk);
    useStore.setState({ dirty: false });
    host.askAnswer = false;
    await installUpdate(false);
    expect(host.asks.map((a) => a.message)).toEqual([unsavedQuestion(['Part1'])]);
    expect(host.calls).toEqual([]);
    offs.forEach((off) => off());
  });

  it('asks nothing when every document is saved', async () => {
    setDirty([['A', false]]);
    answer('update_install', null);
    host.commands.set('update_restart', () => new Promise(() => {}));
    void installUpdate(false);
    await settle();
    expect(host.asks).toEqual([]);
    expect(host.calls).toEqual(['update_install', 'update_restart']);
  });

  it('a question the host cannot ask ends in the failure state, with nothing installed', async () => {
    setDirty([['A', true]]);
    host.askAnswer = new Error('no window to ask in');
    await installUpdate(false);
    expect(U()).toMatchObject({ phase: 'error', error: 'no window to ask in' });
    expect(host.calls).toEqual([]);
  });

  it('follows the download, listening before the install starts and no longer after it', async () => {
    const install = later<null>();
    host.commands.set('update_install', () => {
      expect(listening()).toBe(1);
      return install.promise;
    });
    host.commands.set('update_restart', () => new Promise(() => {}));
    void installUpdate(false);
    expect(U()).toMatchObject({ phase: 'downloading', got: 0, total: null });
    await settle();
    emit(5_500_000, 12_400_000);
    expect(U()).toMatchObject({ phase: 'downloading', got: 5_500_000, total: 12_400_000 });
    emit(12_400_000, 12_400_000);
    expect(U().phase).toBe('installing');
    install.resolve(null);
    await settle();
    expect(host.calls).toEqual(['update_install', 'update_restart']);
    expect(U().phase).toBe('installing');
  });

  it.each([
    ['no total', null, 'downloading'],
    ['a total of 0', 0, 'downloading'],
  ])('with %s the phase stays downloading whatever arrives', async (_n, total, phase) => {
    host.commands.set('update_install', () => new Promise(() => {}));
    void installUpdate(false);
    await settle();
    emit(3_000_000, total);
    expect(U()).toMatchObject({ phase, got: 3_000_000, total });
  });

  it.each([
    ['the install', 'update_install', 'The signature verification failed'],
    ['the restart', 'update_restart', 'restart failed'],
  ])('a failure of %s shows its text and stops listening', async (_n, command, error) => {
    answer('update_install', null);
    fail(command, error);
    await installUpdate(false);
    expect(U()).toMatchObject({ phase: 'error', error });
    expect(listening()).toBe(0);
  });

  it('starts no second install (nor restart) while one is under way', async () => {
    host.commands.set('update_install', () => new Promise(() => {}));
    void installUpdate(true);
    await installUpdate(true);
    await settle();
    expect(host.calls).toEqual(['update_install']);
  });

  it('an offer that the core no longer holds ends in its waiting text', async () => {
    // a manual check found nothing after the offer: the banner stays, the core's slot is empty
    answer('update_check', { current: '1.0.5', available: null, auto: false });
    await checkForUpdates(true);
    expect(U().phase).toBe('available');
    fail('update_install', 'No update waiting - check for updates again');
    await installUpdate(false);
    expect(U()).toMatchObject({ phase: 'error', error: 'No update waiting - check for updates again' });
  });
});

describe('the banner', () => {
  it('checks a few seconds after it mounts, and not at all when it goes first', async () => {
    vi.useFakeTimers();
    answer('update_check', found());
    mount(<UpdateBanner />);
    act(() => vi.advanceTimersByTime(CHECK_DELAY_MS - 1));
    expect(host.calls).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(host.calls).toEqual(['update_check']);
    unmount();

    host.calls = [];
    mount(<UpdateBanner />);
    unmount();
    act(() => vi.advanceTimersByTime(CHECK_DELAY_MS * 2));
    expect(host.calls).toEqual([]);
  });

  it('draws nothing while hidden, and a polite status card otherwise', () => {
    const el = mount(<UpdateBanner />);
    expect(el.innerHTML).toBe('');
    act(() => useUpdate.setState({ phase: 'available', current: '1.0.5', version: '1.0.6' }));
    const card = el.querySelector('.update-banner')!;
    expect(card.getAttribute('role')).toBe('status');
    expect(card.getAttribute('aria-live')).toBe('polite');
  });

  it.each([
    ['without notes', '', 'You have 1.0.5. Korvel downloads the update and restarts.', null],
    ['with notes', 'Fixes\nfillets', 'You have 1.0.5.', 'Fixes\nfillets'],
  ])('offers the release %s; Later hides it', (_n, notes, line, box) => {
    useUpdate.setState({ phase: 'available', current: '1.0.5', version: '1.0.6', notes });
    const el = mount(<UpdateBanner />);
    expect(text(el, '.update-head')).toBe('Korvel 1.0.6 is available');
    expect(text(el, '.update-line')).toBe(line);
    expect(text(el, '.update-notes')).toBe(box);
    expect([...el.querySelectorAll('.update-buttons button')].map((b) => b.textContent)).toEqual([
      'Later',
      'Update now',
    ]);
    const close = () => el.querySelector<HTMLButtonElement>('.update-head button')!;
    expect([close().title, close().getAttribute('aria-label')]).toEqual(['Later', 'Later']);
    for (const hide of [close, () => button(el, 'Later')]) {
      act(() => useUpdate.setState({ phase: 'available' }));
      fire(hide(), 'click');
      expect(U().phase).toBe('hidden');
      expect(el.innerHTML).toBe('');
    }
  });

  it.each([
    [
      { phase: 'downloading', got: 5_500_000, total: 12_400_000 },
      'Downloading 5.5 / 12 MB',
      `${(5.5 / 12.4) * 100}%`,
      false,
    ],
    [{ phase: 'downloading', got: 15_000_000, total: 12_400_000 }, 'Downloading 15 / 12 MB', '100%', false],
    [{ phase: 'downloading', got: 2_000_000, total: null }, 'Downloading…', '30%', true],
    [{ phase: 'downloading', got: 2_000_000, total: 0 }, 'Downloading…', '30%', true],
    [{ phase: 'installing', got: 9, total: 9 }, 'Installing… Korvel restarts in a moment', '100%', false],
    [{ phase: 'installing', got: 9, total: null }, 'Installing… Korvel restarts in a moment', '100%', false],
  ] as const)('shows the download %j as "%s"', (state, line, width, sweep) => {
    useUpdate.setState({ version: '1.0.6', ...state });
    const el = mount(<UpdateBanner />);
    expect(text(el, '.update-head')).toBe('Korvel 1.0.6 is available');
    expect(text(el, '.update-line')).toBe(line);
    const fill = el.querySelector<HTMLElement>('.update-fill')!;
    expect(fill.style.width).toBe(width);
    expect(fill.classList.contains('sweep')).toBe(sweep);
    expect(el.querySelectorAll('button')).toHaveLength(0); // no way to hide a running install
  });

  it('follows the progress events on screen', async () => {
    useUpdate.setState({ phase: 'available', current: '1.0.5', version: '1.0.6' });
    host.commands.set('update_install', () => new Promise(() => {}));
    const el = mount(<UpdateBanner />);
    fire(button(el, 'Update now'), 'click');
    await settle();
    expect(text(el, '.update-line')).toBe('Downloading…');
    emit(1_000_000, 4_000_000);
    expect(text(el, '.update-line')).toBe('Downloading 1.0 / 4.0 MB');
    emit(4_000_000, 4_000_000);
    expect(text(el, '.update-line')).toBe('Installing… Korvel restarts in a moment');
  });

  it('shows a failure with its text; Close hides it', () => {
    useUpdate.setState({ phase: 'error', version: '1.0.6', error: 'The signature verification failed' });
    const el = mount(<UpdateBanner />);
    expect(text(el, '.update-head')).toBe('Update failed');
    expect(text(el, '.update-error')).toBe('The signature verification failed');
    expect(el.querySelector<HTMLButtonElement>('.update-head button')!.title).toBe('Later');
    fire(button(el, 'Close'), 'click');
    expect(U().phase).toBe('hidden');
  });

  it('Try again checks anew and installs what it finds', async () => {
    useUpdate.setState({ phase: 'error', version: '1.0.6', error: 'No update waiting - check for updates again' });
    answer('update_check', found());
    answer('update_install', null);
    host.commands.set('update_restart', () => new Promise(() => {}));
    const el = mount(<UpdateBanner />);
    fire(button(el, 'Try again'), 'click');
    await settle();
    expect(host.calls).toEqual(['update_check', 'update_install', 'update_restart']);
    expect(text(el, '.update-line')).toBe('Installing… Korvel restarts in a moment');
  });

  it('Try again that finds nothing keeps the failure on screen and says the version is the latest', async () => {
    useUpdate.setState({ phase: 'error', version: '1.0.6', error: 'offline' });
    answer('update_check', { current: '1.0.5', available: null, auto: false });
    const el = mount(<UpdateBanner />);
    fire(button(el, 'Try again'), 'click');
    await settle();
    expect(host.calls).toEqual(['update_check']);
    expect(text(el, '.update-error')).toBe('offline');
    expect(useStore.getState().message?.text).toBe('Korvel 1.0.5 is the latest version');
  });
});

describe('the updater environment', () => {
  it('runs a manual check from the menu command and hands the shell its banner', async () => {
    const unregister = registerUpdater();
    try {
      answer('update_check', { current: '1.0.5', available: null, auto: false });
      commandOf('update.check')!();
      await settle();
      expect(host.calls).toEqual(['update_check']);
      expect(useStore.getState().message?.text).toBe('Korvel 1.0.5 is the latest version');
    } finally {
      unregister();
    }
    expect(commandOf('update.check')).toBeUndefined();
  });
});
