// @vitest-environment jsdom
// A view whose code loads on first use: a placeholder while it loads, the view once there, and a failed load
// told as an error toast and a line in its place, tried again the next time the view is shown.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { mount, unmount } from './domFixture';
import { lazyView } from './LazyView';

function Sheet({ name }: { name: string }) {
  return <div className="sheet">{name}</div>;
}

/** Lets the pending loads and React's renders after them run. */
const settle = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));

beforeEach(() => resetStore());
afterEach(() => {
  unmount();
  vi.restoreAllMocks();
});

describe('a view loaded on first use', () => {
  it('asks for its code only when first shown, shows a placeholder meanwhile, then the view with its props', async () => {
    let arrive: (v: typeof Sheet) => void = () => {};
    const load = vi.fn(() => new Promise<typeof Sheet>((r) => (arrive = r)));
    const View = lazyView('The sheet', load);
    expect(load).not.toHaveBeenCalled();
    const host = mount(<View name="A1" />);
    expect([load.mock.calls.length, !!host.querySelector('[aria-busy="true"]'), host.textContent]).toEqual([
      1,
      true,
      '',
    ]);
    arrive(Sheet);
    await settle();
    expect(host.querySelector('.sheet')?.textContent).toBe('A1');
  });

  it('tells a failed load in a toast and in its place, and asks again when shown anew', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const load = vi
      .fn<() => Promise<typeof Sheet>>()
      .mockRejectedValueOnce(new TypeError('Failed to fetch dynamically imported module'))
      .mockResolvedValueOnce(Sheet);
    const View = lazyView('The sheet', load);
    const text = 'The sheet could not be loaded: Failed to fetch dynamically imported module';
    let host = mount(<View name="A1" />);
    await settle();
    expect([host.querySelector('[role="alert"]')?.textContent, useStore.getState().message]).toEqual([
      text,
      { text, level: 'error' },
    ]);
    unmount();
    host = mount(<View name="A2" />);
    await settle();
    expect([load.mock.calls.length, host.querySelector('.sheet')?.textContent]).toEqual([2, 'A2']);
  });
});
