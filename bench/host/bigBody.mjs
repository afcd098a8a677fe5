// The host's peak resident size while it takes one 200 MB call: `node bench/host/bigBody.mjs build/korvel`.
import { Buffer } from 'node:buffer';
import { spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { readFileSync } from 'node:fs';
import { request } from 'node:http';
const exe = process.argv[2];
const proc = spawn(exe, ['--serve'], {
  env: { ...process.env, KORVEL_UPDATE_URL: 'https://127.0.0.1:9/x.json' },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const { port, token } = await new Promise((ok) => {
  let out = '';
  proc.stdout.on('data', (d) => {
    out += d;
    const m = /:(\d+)\/#token=([0-9a-f]+)/.exec(out);
    if (m) ok({ port: +m[1], token: m[2] });
  });
});
const hwm = () => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${proc.pid}/status`, 'utf8'))[1]) / 1024;
await sleep(500);
const before = hwm();
const doc = JSON.stringify({ features: [], pad: 'x'.repeat(200 * 1024 * 1024) });
const body = Buffer.from(JSON.stringify({ doc }));
const status = await new Promise((ok) => {
  const req = request(
    {
      host: '127.0.0.1',
      port,
      path: '/ipc/rebuild',
      method: 'POST',
      headers: { 'X-Korvel-Token': token, 'Content-Type': 'application/json', 'Content-Length': body.length },
    },
    (r) => {
      r.resume();
      r.on('end', () => ok(r.statusCode));
    },
  );
  req.end(body);
});
console.log(
  `${exe}: body ${(body.length / 2 ** 20).toFixed(0)} MB, status ${status}, host peak resident ${before.toFixed(0)} -> ${hwm().toFixed(0)} MB (+${(hwm() - before).toFixed(0)} MB, ${((hwm() - before) / (body.length / 2 ** 20)).toFixed(1)} copies)`,
);
proc.kill();
process.exit(0);
