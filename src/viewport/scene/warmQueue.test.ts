// The view's warm-up queue with idle moments and graphics answers given by hand: one piece per idle moment,
// the next only after the graphics finished the last, pieces that add pieces, failures that do not stop it.
import { describe, expect, it, vi } from 'vitest';
import { graphicsDone, WarmQueue } from './warmQueue';

function handTiming() {
  const idle: (() => void)[] = [];
  const done: (() => void)[] = [];
  return {
    idle,
    done,
    timing: {
      idle: (fn: () => void) => idle.push(fn),
      done: () => new Promise<void>((ok) => done.push(ok)),
    },
    /** Lets the page be idle once, then the graphics finish. */
    async step() {
      idle.shift()!();
      await Promise.resolve();
      done.shift()!();
      await new Promise((ok) => setTimeout(ok, 0));
    },
  };
}

describe('the warm-up queue', () => {
  it('runs one piece per idle moment, each after the graphics finished the one before', async () => {
    const h = handTiming();
    const q = new WarmQueue(h.timing);
    const log: string[] = [];
    q.add(() => void log.push('a'));
    q.add(() => {
      log.push('b');
      q.add(() => void log.push('c, added by b'));
    });
    const idle = vi.fn();
    void q.idle().then(idle);
    expect(log).toEqual([]);
    expect(q.busy).toBe(false);
    h.idle.shift()!();
    // b waits for the graphics to finish a, even when the page is idle, and the view holds its frames
    expect([log, h.idle.length, q.busy]).toEqual([['a'], 0, true]);
    await Promise.resolve();
    h.done.shift()!();
    await new Promise((ok) => setTimeout(ok, 0));
    expect(q.busy).toBe(false);
    await h.step();
    expect(idle).not.toHaveBeenCalled();
    await h.step();
    expect(log).toEqual(['a', 'b', 'c, added by b']);
    expect(idle).toHaveBeenCalled();
    expect(h.idle).toHaveLength(0);
  });

  it('runs what a piece hands back once the graphics finished it, before the next piece', async () => {
    const h = handTiming();
    const q = new WarmQueue(h.timing);
    const log: string[] = [];
    q.add(() => {
      log.push('draw');
      return () => log.push('shown');
    });
    q.add(() => void log.push('next'));
    h.idle.shift()!();
    await Promise.resolve();
    expect(log).toEqual(['draw']);
    h.done.shift()!();
    await new Promise((ok) => setTimeout(ok, 0));
    expect([log, q.busy]).toEqual([['draw', 'shown'], false]);
    await h.step();
    expect(log).toEqual(['draw', 'shown', 'next']);
  });

  it.each([
    ['loads', true],
    ['fails to load', false],
  ])("waits for a piece that %s the next pieces' code, without holding the view's frames", async (_, loads) => {
    const h = handTiming();
    const q = new WarmQueue(h.timing);
    const log: string[] = [];
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const tick = () => new Promise((ok) => setTimeout(ok, 0));
    let arrive = () => {};
    let fail = (_e: Error) => {};
    const load = new Promise<void>((ok, no) => {
      arrive = ok;
      fail = no;
    });
    q.add(() => load.then(() => q.add(() => void log.push('stage'))));
    const idle = vi.fn();
    void q.idle().then(idle);
    h.idle.shift()!();
    await tick();
    // while the code loads the queue is not idle, and the view draws (no graphics wait either)
    expect([q.busy, idle.mock.calls.length, h.done.length]).toEqual([false, 0, 0]);
    if (loads) arrive();
    else fail(new Error('offline'));
    await tick();
    if (loads) await h.step();
    expect([log, idle.mock.calls.length]).toEqual([loads ? ['stage'] : [], 1]);
    if (!loads) expect(warn).toHaveBeenCalledWith('view warm-up', expect.any(Error));
    warn.mockRestore();
  });

  it('goes on after a failing piece, and stops for good when the view goes', async () => {
    const h = handTiming();
    const q = new WarmQueue(h.timing);
    const log: string[] = [];
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    q.add(() => {
      throw new Error('lost');
    });
    q.add(() => void log.push('after'));
    q.add(() => void log.push('never'));
    await h.step();
    await h.step();
    expect(log).toEqual(['after']);
    expect(warn).toHaveBeenCalledWith('view warm-up', expect.any(Error));
    q.stop();
    h.idle.shift()?.();
    q.add(() => void log.push('later'));
    expect([log, h.idle.length]).toEqual([['after'], 0]);
    await expect(q.idle()).resolves.toBeUndefined();
    warn.mockRestore();
  });

  it('answers the graphics being done by polling a fence between tasks, not by waiting on it', async () => {
    const status = ['unsignaled', 'unsignaled', 'signaled'];
    const gl = {
      SYNC_GPU_COMMANDS_COMPLETE: 1,
      SYNC_STATUS: 2,
      SIGNALED: 'signaled',
      fenceSync: vi.fn(() => ({})),
      flush: vi.fn(),
      isContextLost: () => false,
      getSyncParameter: vi.fn(() => status.shift()),
      deleteSync: vi.fn(),
      clientWaitSync: vi.fn(),
    };
    await graphicsDone(gl as unknown as WebGL2RenderingContext, 1);
    expect([
      gl.flush.mock.calls.length,
      gl.getSyncParameter.mock.calls.length,
      gl.deleteSync.mock.calls.length,
    ]).toEqual([1, 3, 1]);
    expect(gl.clientWaitSync).not.toHaveBeenCalled();
    // without fences the answer comes in the next task
    await expect(graphicsDone(null)).resolves.toBeUndefined();
  });
});
