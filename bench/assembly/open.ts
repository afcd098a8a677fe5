// Opening an assembly of 50 occurrences of 10 parts until its first composed frame, against rebuilding those
// 10 parts alone through the same host: the assembly should cost about one rebuild per part, not per occurrence.
import { performance } from 'node:perf_hooks';
import { rebuild } from '../../src/kernel/rebuild';
import { useStore } from '../../src/model/store';
import type { Feature } from '../../src/model/types';
import { loadAssembly, useAsm } from '../../src/assembly/store';
import type { AsmDoc } from '../../src/assembly/types';

const PARTS = 10;
const PER_PART = 5;
const REPEATS = 5;

/** Ten different plates: the same part with its fillet radius changed, so no two share a rebuild. */
function parts(base: Feature[], run: number): Feature[][] {
  return Array.from({ length: PARTS }, (_, k) =>
    base.map((f) => (f.type === 'fillet' ? ({ ...f, radius: 1 + k * 0.1 + run * 0.01 } as Feature) : f)),
  );
}

function assembly(features: Feature[][]): AsmDoc {
  const components = features.map((f, k) => ({ id: `c${k}`, name: `Plate${k}`, part: { features: f } }));
  const occurrences = components.flatMap((c, k) =>
    Array.from({ length: PER_PART }, (_, i) => ({
      id: `o${k}_${i}`,
      comp: c.id,
      name: `${c.name}:${i + 1}`,
      T: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100 * i, 60 * k, 0, 1],
      ...(k === 0 && i === 0 ? { grounded: true } : {}),
    })),
  );
  return { components, occurrences, joints: [] };
}

/** Resolves once every component has its result and the part store shows every occurrence's bodies. */
function firstFrame(bodies: number): Promise<void> {
  return new Promise((done) => {
    const check = () => {
      const s = useAsm.getState();
      const built = Object.values(s.results).filter((r) => r.res).length;
      if (built === PARTS && useStore.getState().meshes.length === bodies) {
        offs.forEach((off) => off());
        done();
      }
    };
    // the results land in the assembly store, the composed picture in the part store
    const offs = [useAsm.subscribe(check), useStore.subscribe(check)];
    check();
  });
}

let rebuilds = 0;
const fetched = globalThis.fetch;
globalThis.fetch = ((input: RequestInfo | URL, init?: RequestInit) => {
  if (String(input).includes('/ipc/rebuild')) rebuilds++;
  return fetched(input, init);
}) as typeof fetch;

export async function run(base: Feature[]): Promise<string> {
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const alone: number[] = [];
  const opened: number[] = [];
  let calls = 0;
  let bodies = 0;
  for (let r = 0; r < REPEATS; r++) {
    const features = parts(base, r);
    let t = performance.now();
    for (const f of features) bodies = (await rebuild(f)).bodies.length;
    alone.push(performance.now() - t);
    // the same parts again but one step of the radius on, so the host's cache holds none of them
    const inAsm = parts(base, r + 0.5);
    rebuilds = 0;
    t = performance.now();
    const doc = assembly(inAsm);
    loadAssembly({ format: 'korvel-assembly', version: 1, name: 'Rig', ...doc }, '/bench/Rig.korasm');
    await firstFrame(PARTS * PER_PART * bodies);
    opened.push(performance.now() - t);
    calls = rebuilds;
  }
  const a = median(alone);
  const o = median(opened);
  return [
    `10 parts rebuilt alone, one after another (median of ${REPEATS})   ${a.toFixed(1)} ms`,
    `assembly of 50 occurrences of those 10 parts: open to first frame   ${o.toFixed(1)} ms  (${calls} rebuilds)`,
    `  ratio assembly / parts alone: ${(o / a).toFixed(2)}  (limit 1.3)`,
  ].join('\n');
}
