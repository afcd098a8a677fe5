// The core writes the references fixture: a part whose work axis picks one reference of every type,
// rebuilt by `korvel --serve`. KORVEL_WRITE_FIXTURES=1 rewrites fixtures/bundle/; otherwise the core's
// answer must still decode to the references of the committed bundle, which the unit tests read.
import { readFileSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { parseRebuild, type RefGeometry } from '../src/kernel/bundle';
import { serve, type Served } from './shellHarness';

const dir = resolve(__dirname, '../fixtures/bundle');
const docText = readFileSync(resolve(dir, 'references.json'), 'utf8').trim();
const bundlePath = resolve(dir, 'references.krb');

/** The references of the work axis, numbers rounded so that the last bits of a tessellation do not matter. */
function axisRefs(bytes: ArrayBuffer): unknown {
  const refs: RefGeometry[] = parseRebuild(bytes).features.find((f) => f.id === 'wa')?.refs ?? [];
  return JSON.parse(JSON.stringify(refs, (_k, v) => (typeof v === 'number' ? Number(v.toFixed(6)) : v)));
}

describe('references written by the core', () => {
  let served: Served;
  beforeAll(async () => {
    served = await serve();
  });
  afterAll(() => served.proc.kill());

  it('decode to the committed fixture', async () => {
    const res = await fetch(`http://${served.host}:${served.port}/ipc/rebuild`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Korvel-Token': served.token },
      body: JSON.stringify({ doc: docText }),
    });
    expect(res.ok).toBe(true);
    const bytes = await res.arrayBuffer();
    if (process.env.KORVEL_WRITE_FIXTURES === '1') writeFileSync(bundlePath, new Uint8Array(bytes));
    const committed = readFileSync(bundlePath);
    const fresh = axisRefs(bytes);
    expect(fresh).toEqual(
      axisRefs(committed.buffer.slice(committed.byteOffset, committed.byteOffset + committed.length)),
    );
    expect((fresh as unknown[]).length).toBe(7);
  });
});
