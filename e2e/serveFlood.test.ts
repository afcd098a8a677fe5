// The ticket holder first: while another program keeps 500 idle and 64 trickling connections on the loopback host
// (opening a new one for each the host closes), seven holders of the ticket save 120 MB each, over the page's channel
// and with the plain ticket header, and every save is answered whole and written whole.
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { connect, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { channelCall, channelOf, sendRaw } from './channelClient';
import { serve, type Served } from './shellHarness';

const MEGABYTES = 120;

describe('the loopback host flooded by connections without the ticket', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-flood-'));
  let served: Served;
  beforeAll(async () => {
    served = await serve([], { XDG_CACHE_HOME: join(dir, 'cache') });
  });
  afterAll(() => {
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it('answers every ticketed save of 120 MB whole beside 500 idle and 64 trickling connections', async () => {
    const crowd = new Set<Socket>();
    let flooding = true;
    let reopened = 0;
    // a connection that stays silent, or sends a request head a byte a second; each one closed comes back
    const open = (trickle: boolean): Promise<void> =>
      new Promise((ok) => {
        const s = connect({ port: served.port, host: served.host }, () => ok());
        crowd.add(s);
        let timer: NodeJS.Timeout | undefined;
        if (trickle) {
          const head = `GET / HTTP/1.1\r\nHost: ${served.host}:${served.port}\r\nX-Slow: ${'s'.repeat(60)}\r\n\r\n`;
          let sent = 0;
          timer = setInterval(() => !s.destroyed && sent < head.length && s.write(head[sent++]), 1000);
        }
        s.on('error', () => ok());
        s.on('close', () => {
          clearInterval(timer);
          crowd.delete(s);
          if (flooding) {
            reopened++;
            void open(trickle);
          }
        });
      });
    try {
      for (let i = 0; i < 500; ++i) await open(false);
      for (let i = 0; i < 64; ++i) await open(true);

      const text = 'x'.repeat(MEGABYTES * 1_000_000);
      const saves = Array.from({ length: 7 }, async (_, i) => {
        const path = join(dir, `flood-${i}.korvel`);
        if (i % 2 === 0) {
          const channel = await channelOf(served, served.token);
          const r = await channelCall(served, channel, '/ipc/save_text', { path, text });
          return { path, status: r.opened?.status ?? -r.reply.status, body: r.opened?.body.toString() ?? '' };
        }
        const body = JSON.stringify({ path, text });
        const r = await sendRaw(
          served,
          'POST',
          '/ipc/save_text',
          { 'Content-Type': 'application/json', 'X-Korvel-Token': served.token },
          body,
        );
        return { path, status: r.status, body: r.body.toString() };
      });
      const answered = await Promise.all(
        saves.map((s) => s.catch((e: Error) => ({ path: '', status: 0, body: e.message }))),
      );
      for (const a of answered) {
        expect([a.status, a.body]).toEqual([200, 'null']);
        expect(statSync(a.path).size).toBe(MEGABYTES * 1_000_000);
      }
      console.log(`${crowd.size} crowding connections at the end, ${reopened} reopened meanwhile`);
    } finally {
      flooding = false;
      for (const s of crowd) s.destroy();
    }
  }, 600_000);
});
