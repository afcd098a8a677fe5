// What the page pays for trusting only its own host: a small call through the page's bridge (a fresh call number,
// the pass of the proven run, the answer's seal checked with WebCrypto) against the same call from the same
// page by a bare fetch with the token, which checks nothing. Sequential calls, medians of each.
//   node bench/host/pageCall.mjs [korvel executable] [calls]
/* global window, performance, fetch */
import { setTimeout } from 'node:timers';
import { servedBrowser } from '../serve.mjs';

const exe = process.argv[2] ?? 'build/korvel';
const calls = Number(process.argv[3] ?? 400);

const served = await servedBrowser(exe, 'page-call');
try {
  await served.page.goto(served.url);
  while (!/\] app ready$/m.test(served.output())) await new Promise((r) => setTimeout(r, 50));
  const token = new URL(served.url).hash.slice('#token='.length);
  const times = await served.page.evaluate(
    async ([n, secret]) => {
      const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
      const args = { path: '/' };
      const bridge = [];
      const bare = [];
      for (let i = 0; i < n; i++) {
        let t = performance.now();
        await window.__korvelInvoke('canonical_path', args);
        bridge.push(performance.now() - t);
        t = performance.now();
        const res = await fetch('/ipc/canonical_path', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Korvel-Token': secret },
          body: JSON.stringify(args),
        });
        await res.json();
        bare.push(performance.now() - t);
      }
      return { bridge: median(bridge), bare: median(bare) };
    },
    [calls, token],
  );
  console.log(
    `${calls} calls: the page's bridge ${times.bridge.toFixed(3)} ms, a bare fetch ${times.bare.toFixed(3)} ms, ` +
      `ratio ${(times.bridge / times.bare).toFixed(2)}`,
  );
} finally {
  await served.close();
}
