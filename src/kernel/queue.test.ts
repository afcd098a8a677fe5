import { describe, expect, it } from 'vitest';
import { SerialLanes } from './queue';

/** A job that finishes only when the test says so, recording when it starts. */
function gate(log: string[], name: string) {
  let open!: () => void;
  const done = new Promise<void>((r) => (open = r));
  return {
    job: async () => {
      log.push(name);
      await done;
    },
    open,
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('SerialLanes', () => {
  it('runs one job at a time and only the newest waiting job of a lane', async () => {
    const log: string[] = [];
    const lanes = new SerialLanes<'main'>(['main']);
    const a = gate(log, 'a');
    const b = gate(log, 'b');
    const c = gate(log, 'c');
    lanes.put('main', a.job);
    lanes.put('main', b.job);
    lanes.put('main', c.job);
    await flush();
    expect(log).toEqual(['a']);
    a.open();
    await flush();
    expect(log).toEqual(['a', 'c']);
    c.open();
    await flush();
    expect(lanes.busy).toBe(false);
  });

  it('serves the main lane before the base lane and reports idle changes', async () => {
    const log: string[] = [];
    const idle: boolean[] = [];
    const lanes = new SerialLanes<'main' | 'base'>(['main', 'base'], (i) => idle.push(i));
    const first = gate(log, 'first');
    lanes.put('main', first.job);
    lanes.put('base', async () => {
      log.push('base');
    });
    lanes.put('main', async () => {
      log.push('main2');
    });
    first.open();
    await flush();
    await flush();
    expect(log).toEqual(['first', 'main2', 'base']);
    expect(idle).toEqual([false, true]);
  });

  it('keeps running after a job throws', async () => {
    const log: string[] = [];
    const lanes = new SerialLanes<'main' | 'base'>(['main', 'base']);
    lanes.put('main', async () => {
      throw new Error('boom');
    });
    lanes.put('base', async () => {
      log.push('after');
    });
    await flush();
    await flush();
    expect(log).toEqual(['after']);
  });

  it('drops a waiting job of a lane', async () => {
    const log: string[] = [];
    const lanes = new SerialLanes<'main' | 'base'>(['main', 'base']);
    const a = gate(log, 'a');
    lanes.put('main', a.job);
    lanes.put('base', async () => {
      log.push('base');
    });
    lanes.drop('base');
    a.open();
    await flush();
    expect(log).toEqual(['a']);
  });
});
