import { afterEach, describe, expect, it, vi } from 'vitest';
import { workerStarter } from './workerCode';

class FakeWorker {
  static made = 0;
  constructor() {
    FakeWorker.made++;
  }
}

describe('a worker whose code loads on first use', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    FakeWorker.made = 0;
  });

  it('fetches its code once and starts a new worker at each call', async () => {
    vi.stubGlobal('Worker', FakeWorker);
    const load = vi.fn(() => Promise.resolve({ default: FakeWorker as unknown as new () => Worker }));
    const start = workerStarter(load);
    const [a, b] = [await start(), await start()];
    expect(a).toBeInstanceOf(FakeWorker);
    expect(b).toBeInstanceOf(FakeWorker);
    expect(a).not.toBe(b);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('is none where its code cannot be fetched, and asks for the code again next time', async () => {
    vi.stubGlobal('Worker', FakeWorker);
    const load = vi
      .fn<() => Promise<{ default: new () => Worker }>>()
      .mockRejectedValueOnce(new TypeError('Failed to fetch dynamically imported module'))
      .mockResolvedValue({ default: FakeWorker as unknown as new () => Worker });
    const start = workerStarter(load);
    expect(await start()).toBeNull();
    expect(await start()).toBeInstanceOf(FakeWorker);
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('is none where the worker will not start or the page has no workers', async () => {
    const refusing = class {
      constructor() {
        throw new Error('SecurityError');
      }
    };
    vi.stubGlobal('Worker', refusing);
    expect(
      await workerStarter(() => Promise.resolve({ default: refusing as unknown as new () => Worker }))(),
    ).toBeNull();
    vi.stubGlobal('Worker', undefined);
    const load = vi.fn(() => Promise.resolve({ default: FakeWorker as unknown as new () => Worker }));
    expect(await workerStarter(load)()).toBeNull();
    expect(load).not.toHaveBeenCalled();
  });
});
