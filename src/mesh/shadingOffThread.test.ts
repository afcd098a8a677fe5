// @vitest-environment jsdom
// A large mesh's shading and holes worked out in a worker: the same as on the page, the page's own arrays left
// whole, each mesh's once; the store takes them in without a change to the part, and the mesh environment asks for
// them whenever a large mesh without them comes (opened or edited).
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { creasedNormals, holeCount, OFF_THREAD_TRIANGLES, type Mesh } from './ops';
import { wavySheet } from './ops/testMeshes';
import { useMesh } from './store';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';

/** The worker run in this thread, each message copied as between threads; how many were made, what they were sent. */
let made = 0;
const sent: unknown[] = [];
/** Where the worker module's answers go: to the worker whose message is being handled. */
let answerTo: ((e: MessageEvent) => void) | null = null;
class InThreadWorker {
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  onmessageerror: (() => void) | null = null;
  constructor() {
    made++;
  }
  postMessage(data: unknown, transfer: Transferable[] = []): void {
    // what was sent, noted before the hand-over empties it
    const d = data as { array?: string; at?: number; values?: ArrayLike<number> };
    sent.push(d.values ? { array: d.array, at: d.at, length: d.values.length } : data);
    const copy = structuredClone(data, { transfer });
    answerTo = (e) => this.onmessage?.(e);
    self.onmessage!(new MessageEvent('message', { data: copy }));
  }
  terminate(): void {}
}

let off: typeof import('./shadingOffThread');
beforeAll(async () => {
  vi.spyOn(self, 'postMessage').mockImplementation(((message: unknown, options?: { transfer?: Transferable[] }) => {
    const to = answerTo;
    const copy = structuredClone(message, options);
    setTimeout(() => to?.(new MessageEvent('message', { data: copy })), 0);
  }) as typeof self.postMessage);
  vi.stubGlobal('Worker', InThreadWorker);
  await import('./shading.worker');
  off = await import('./shadingOffThread');
});
afterAll(() => vi.unstubAllGlobals());
beforeEach(() => {
  made = 0;
  sent.length = 0;
  resetStore();
});

const large = (): Mesh => wavySheet(Math.ceil(Math.sqrt(OFF_THREAD_TRIANGLES / 2)) + 1);

describe('a large mesh’s shading off the page’s thread', () => {
  it('is the shading and count of holes the page would work out, for the page’s own arrays, each mesh’s once', async () => {
    expect(off.workedOutOffThread(large())).toBe(true);
    expect(off.workedOutOffThread(wavySheet(20))).toBe(false);
    // any mesh is worked out alike; a small one keeps the test quick
    const m = wavySheet(30);
    const [a, b] = await Promise.all([off.workOutOffThread(m), off.workOutOffThread(m)]);
    expect(b).toBe(a);
    expect(made).toBe(1);
    expect(a!.holes).toBe(holeCount(m));
    const here = creasedNormals(m);
    const { from, of, ...shaded } = a!.shaded!;
    const bytes = (x: ArrayBufferView) => Buffer.from(x.buffer, x.byteOffset, x.byteLength);
    for (const key of ['positions', 'normals', 'indices', 'source'] as const)
      expect(bytes(shaded[key]).equals(bytes(here[key])), key).toBe(true);
    expect(from).toBe(m.positions);
    expect(of).toBe(m.indices);
    // the page's arrays are still whole: copies went to the worker
    expect(m.positions.length).toBeGreaterThan(0);
    expect(m.indices.length).toBe(here.indices.length);
  });

  it('copies the mesh to the worker a megabyte at a time, every value once', async () => {
    const m = wavySheet(210);
    expect(m.indices.length).toBeGreaterThan(1 << 18);
    const known = await off.workOutOffThread(m);
    expect(known?.holes).toBe(1);
    const pieces = sent.filter((x): x is { array: string; at: number; length: number } => 'array' in (x as object));
    expect(pieces.map((p) => [p.array, p.at, p.length])).toEqual([
      ['positions', 0, m.positions.length],
      ['indices', 0, 1 << 18],
      ['indices', 1 << 18, m.indices.length - (1 << 18)],
    ]);
  });

  it('is taken in by the entries that hold that very mesh, with no change to the part and no undo step', () => {
    const m = wavySheet(8);
    const other = wavySheet(3);
    const entries = [
      { id: 'a', name: 'a.stl', visible: true, mesh: m },
      { id: 'b', name: 'b.stl', visible: true, mesh: other },
    ];
    useMesh.setState({ meshes: entries, savedMeshes: entries, past: [], future: [] });
    useStore.setState({ dirty: false });
    const known = { holes: 1, shaded: { ...creasedNormals(m), from: m.positions, of: m.indices } };
    useMesh.getState().knowOf(m, known);
    const s = useMesh.getState();
    expect(s.meshes[0]).toEqual({ ...entries[0], ...known });
    expect(s.meshes[1]).toBe(entries[1]);
    expect(s.savedMeshes).toBe(s.meshes);
    expect(s.past).toEqual([]);
    expect(useStore.getState().dirty).toBe(false);
    // a mesh no entry holds any more changes nothing
    useMesh.getState().knowOf(wavySheet(2), known);
    expect(useMesh.getState().meshes).toBe(s.meshes);
  });
});
