// The host's peak resident size while it takes one 200 MB call: `node bench/host/bigBody.mjs build/korvel`.
import { Buffer } from 'node:buffer';
import { setTimeout as sleep } from 'node:timers/promises';
import { post, startServe } from '../serve.mjs';
import { readFileSync } from 'node:fs';
const exe = process.argv[2];
const { proc, host, port, token } = await startServe(exe);
const hwm = () => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${proc.pid}/status`, 'utf8'))[1]) / 1024;
await sleep(500);
const before = hwm();
const doc = JSON.stringify({ features: [], pad: 'x'.repeat(200 * 1024 * 1024) });
const body = Buffer.from(JSON.stringify({ doc }));
const { status } = await post({ host, port }, token, '/ipc/rebuild', body);
console.log(
  `${exe}: body ${(body.length / 2 ** 20).toFixed(0)} MB, status ${status}, host peak resident ${before.toFixed(0)} -> ${hwm().toFixed(0)} MB (+${(hwm() - before).toFixed(0)} MB, ${((hwm() - before) / (body.length / 2 ** 20)).toFixed(1)} copies)`,
);
proc.kill();
process.exit(0);
