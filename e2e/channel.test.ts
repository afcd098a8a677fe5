// The loopback host's channel, spoken to as the page speaks (the page's own module, in node's WebCrypto): a holder of
// the run's ticket gets a channel whose calls, answers, events and dialog answers only the two of them read; nothing
// one run's ticket or anything a bystander could ask opens a later run on the port, at its own address or the earlier
// one; and a relay at an earlier run's address is never believed.
import { readFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createConnection, createServer, type Server, type Socket } from 'node:net';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SealedEvents, exchangeKeyPair, helloTag, publicHex, sealCall, type Channel } from '../src/kernel/channel';
import { channelCall, channelOf, openChannel, sendRaw } from './channelClient';
import { oneAddress, serve, until, type Served } from './shellHarness';

/** Every command the dispatcher knows, read from its table: each must be refused alike. */
const COMMANDS = [
  ...readFileSync(resolve(__dirname, '../core/src/lib/dispatcher.cpp'), 'utf8').matchAll(/Command\{"([a-z_]+)"/g),
].map((m) => m[1]);

const ended = (s: Served) =>
  s.proc.exitCode !== null || s.proc.signalCode !== null
    ? Promise.resolve()
    : new Promise<void>((done) => s.proc.once('exit', () => done()));

describe('a holder of the ticket over the channel', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-channel-'));
  const file = join(dir, 'secret plans.korvel');
  let served: Served;
  let channel: Channel;

  beforeAll(async () => {
    writeFileSync(file, '{"format":"korvel","name":"secret plans"}');
    served = await serve([], { XDG_CACHE_HOME: join(dir, 'cache') });
    channel = await channelOf(served, served.token);
  });
  afterAll(() => {
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it('is answered sealed, success and failure alike, and nothing on the wire names the file', async () => {
    const read = await channelCall(served, channel, '/ipc/load_text', { path: file });
    expect([read.reply.status, read.opened?.status, read.opened?.type]).toEqual([200, 200, 'application/json']);
    expect(JSON.parse(read.opened!.body.toString('utf8'))).toBe('{"format":"korvel","name":"secret plans"}');
    const missing = await channelCall(served, channel, '/ipc/load_text', { path: join(dir, 'none.korvel') });
    expect([missing.reply.status, missing.opened?.status]).toEqual([200, 500]);
    expect(missing.opened!.body.toString('utf8')).toContain('No such file or directory (os error 2)');
    const bytes = await channelCall(served, channel, '/ipc/load_bytes', { path: file });
    expect(bytes.opened?.type).toBe('application/octet-stream');
    expect(bytes.opened?.body.toString('utf8')).toBe(readFileSync(file, 'utf8'));
    const unknown = await channelCall(served, channel, '/ipc/Load_text', {});
    expect(unknown.opened?.status).toBe(500);
    for (const c of [read, missing, bytes]) {
      const wire = [JSON.stringify(c.sent.headers), Buffer.from(c.sent.body).toString('latin1')];
      wire.push(JSON.stringify(c.reply.headers), c.reply.body.toString('latin1'));
      for (const secret of ['secret plans', dir, 'load_', 'No such file', served.token])
        expect(wire.join('\n')).not.toContain(secret);
    }
  });

  it('takes each call once, and believes no head or body that is not the channel’s', async () => {
    const call = await sealCall(channel, '/ipc/file_identity', JSON.stringify({ path: '/' }));
    const send = (headers: Record<string, string>, body: Uint8Array = call.body) =>
      sendRaw(served, 'POST', '/ipc-call', headers, body);
    const flipped = call.body.slice();
    flipped[0] ^= 1;
    const refusals: [string, Record<string, string>, Uint8Array][] = [
      ['another channel', { ...call.headers, 'X-Korvel-Channel': '0'.repeat(32) }, call.body],
      ['the head tag of another number', { ...call.headers, 'X-Korvel-Call': String(call.number + 5) }, call.body],
      ['no head tag', { ...call.headers, 'X-Korvel-Head': '' }, call.body],
      ['the ticket in place of a head tag', { ...call.headers, 'X-Korvel-Head': served.token }, call.body],
    ];
    for (const [name, headers, body] of refusals) {
      const r = await send(headers, body);
      expect([name, r.status, r.body.toString()]).toEqual([name, 403, 'missing or wrong token']);
    }
    // a body that does not open is refused, and takes no number: the true call then goes through, once
    const broken = await send(call.headers, flipped);
    expect([broken.status, broken.body.toString()]).toEqual([403, 'the call does not open']);
    expect((await send(call.headers)).status).toBe(200);
    const again = await send(call.headers);
    expect([again.status, again.body.toString()]).toEqual([403, 'missing or wrong token']);
  });

  it('takes a hello only with the tag of this run’s ticket, and keeps nothing for the others', async () => {
    const key = `04${'1'.repeat(128)}`;
    const cases: [string, string][] = [
      ['no tag', `/ipc-hello?key=${key}`],
      ['the tag of another ticket', `/ipc-hello?key=${key}&tag=${await helloTag('2'.repeat(64), key)}`],
      ['the ticket as the tag', `/ipc-hello?key=${key}&tag=${served.token}`],
      ['no key', `/ipc-hello?tag=${await helloTag(served.token, key)}`],
      [
        'a short key with its tag',
        `/ipc-hello?key=${key.slice(0, 128)}&tag=${await helloTag(served.token, key.slice(0, 128))}`,
      ],
      [
        'a key in capitals with its tag',
        `/ipc-hello?key=${key.toUpperCase()}&tag=${await helloTag(served.token, key.toUpperCase())}`,
      ],
      ['two keys', `/ipc-hello?key=${key}&key=${key}&tag=${await helloTag(served.token, key)}`],
    ];
    for (const [name, path] of cases) {
      // each names its page, so it is refused for its key or its tag alone
      const r = await sendRaw(served, 'GET', `${path}&page=${'a'.repeat(32)}`, {});
      expect([name, r.status]).toEqual([name, 403]);
    }
    const good = await openChannel(served, served.token);
    expect(typeof good).toBe('object');
    // the answer carries nothing secret, and no browser keeps it
    const k = await publicHex(await exchangeKeyPair());
    const tagged = `/ipc-hello?key=${k}&tag=${await helloTag(served.token, k)}`;
    // a holder of the ticket that names no page is told what a hello lacks
    for (const page of ['', `&page=${'a'.repeat(31)}`, `&page=${'A'.repeat(32)}`]) {
      const r = await sendRaw(served, 'GET', `${tagged}${page}`, {});
      expect([page, r.status, r.body.toString()]).toEqual([
        page,
        400,
        'bad request: a hello names its page by 32 hex digits',
      ]);
    }
    const answer = await sendRaw(served, 'GET', `${tagged}&page=${'a'.repeat(32)}`, {});
    expect([answer.status, answer.headers['cache-control']]).toEqual([200, 'no-store']);
    expect(Object.keys(JSON.parse(answer.body.toString()) as object).sort()).toEqual([
      'channel',
      'confirm',
      'key',
      'run',
    ]);
    expect(answer.body.toString()).not.toContain(served.token);
  });

  it('carries events and dialog answers sealed, to the asking channel alone', async () => {
    const other = await channelOf(served, served.token);
    // a page's event stream: a call to /ipc-events whose answer is a stream of sealed records
    const events = (c: Channel) => {
      const got: string[] = [];
      let req: ReturnType<typeof request> | undefined;
      const open = (async () => {
        const call = await sealCall(c, '/ipc-events', '');
        const records = new SealedEvents(c, call.number);
        await new Promise<void>((ready, fail) => {
          req = request(
            {
              host: served.host,
              port: served.port,
              path: '/ipc-call',
              method: 'POST',
              headers: call.headers,
              agent: false,
            },
            (res) => {
              res.setEncoding('utf8');
              res.on('data', (chunk: string) => {
                void records.feed(chunk).then((texts) => {
                  if (texts === null) fail(new Error('a record did not open'));
                  else if (records.opened) ready();
                  got.push(...(texts ?? []));
                });
              });
            },
          );
          req.on('error', () => undefined);
          req.end(call.body);
        });
      })();
      return { got, open, close: () => req?.destroy() };
    };
    const mine = events(channel);
    const theirs = events(other);
    await Promise.all([mine.open, theirs.open]);
    const asked = channelCall(served, channel, '/ipc/dialog_ask', {
      title: 'Korvel',
      message: 'Replace secret plans.korvel?',
      kind: null,
      okLabel: null,
      cancelLabel: null,
    });
    await until(() => mine.got.some((t) => t.includes('korvel-dialog')), 'the question in the asking page’s stream');
    const question = JSON.parse(mine.got.find((t) => t.includes('korvel-dialog'))!) as {
      payload: { id: number; message: string };
    };
    expect(question.payload.message).toBe('Replace secret plans.korvel?');
    expect(theirs.got.filter((t) => t.includes('korvel-dialog'))).toEqual([]);
    const wrong = await channelCall(served, other, '/ipc-dialog', { id: question.payload.id, value: 'yes' });
    expect([wrong.opened?.status, wrong.opened?.body.toString()]).toEqual([
      403,
      'the dialog was asked in another page',
    ]);
    const right = await channelCall(served, channel, '/ipc-dialog', { id: question.payload.id, value: 'yes' });
    expect([right.opened?.status, right.opened?.body.toString()]).toEqual([200, 'null']);
    expect((await asked).opened?.body.toString()).toBe('true');
    mine.close();
    theirs.close();
  });
});

describe('one run’s ticket, and everything a bystander can ask without it, at a later run on the port', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-later-'));
  const hosts: Served[] = [];
  afterAll(() => {
    hosts.forEach((h) => h.proc.kill());
    rmSync(dir, { recursive: true, force: true });
  });

  it('opens nothing there, at its own address or the earlier one', async () => {
    const { start } = await oneAddress(dir);
    const earlier = await start();
    hosts.push(earlier);
    // what a bystander can ask the earlier run without its ticket: a hello, the page, the proof of the old days
    const asked = await Promise.all([
      sendRaw(earlier, 'GET', `/ipc-hello?key=04${'3'.repeat(128)}`, {}),
      sendRaw(earlier, 'GET', '/', {}),
      sendRaw(earlier, 'GET', `/ipc-proof?challenge=${'c'.repeat(64)}`, {}),
      sendRaw(earlier, 'GET', '/ipc-events', {}),
    ]);
    for (const a of asked) expect(a.body.toString('latin1')).not.toContain(earlier.token);
    // a channel the earlier run's page held, and a call it sealed and never sent
    const old = await channelOf(earlier, earlier.token);
    expect((await channelCall(earlier, old, '/ipc/app_ready', {})).opened?.status).toBe(200);
    const unsent = await sealCall(old, '/ipc/load_text', JSON.stringify({ path: '/etc/hostname' }));

    earlier.proc.kill('SIGKILL');
    await ended(earlier);
    const later = await start();
    hosts.push(later);
    expect(later.token).not.toBe(earlier.token);
    expect(later.host).not.toBe(earlier.host);
    const places = [later, { host: earlier.host, port: later.port }];
    // the later run serves the earlier address again, for the page left open there
    expect((await sendRaw(places[1], 'GET', '/', {})).status).toBe(200);
    expect(COMMANDS.length).toBeGreaterThanOrEqual(20);
    expect(COMMANDS).toContain('save_text_checked');
    for (const at of places) {
      const where = `${at.host}:${at.port}`;
      for (const command of COMMANDS) {
        const plain = await sendRaw(
          at,
          'POST',
          `/ipc/${command}`,
          { 'Content-Type': 'application/json', 'X-Korvel-Token': earlier.token },
          '{}',
        );
        expect([where, command, plain.status, plain.body.toString()]).toEqual([
          where,
          command,
          403,
          'missing or wrong token',
        ]);
        // the earlier channel, whose call a bystander might have heard once its run ended
        const call = await sealCall(old, `/ipc/${command}`, '{}');
        const sealed = await sendRaw(at, 'POST', '/ipc-call', call.headers, call.body);
        expect([where, command, sealed.status]).toEqual([where, command, 403]);
      }
      for (const [method, path] of [
        ['GET', '/ipc-events'],
        ['POST', '/ipc-dialog'],
      ] as const) {
        const r = await sendRaw(at, method, path, { 'X-Korvel-Token': earlier.token });
        expect([where, path, r.status]).toEqual([where, path, 403]);
      }
      expect((await sendRaw(at, 'POST', '/ipc-call', unsent.headers, unsent.body)).status).toBe(403);
      expect(await openChannel(at, earlier.token)).toBe('unproven');
    }
    // the later run's own ticket opens it, at both addresses
    for (const at of places) {
      const now = await channelOf(at, later.token);
      expect((await channelCall(at, now, '/ipc/app_ready', {})).opened?.status).toBe(200);
    }
  });
});

/** A program that took an earlier run's address, handing every connection on to the next run at its own, and
 * keeping every byte either way. */
function relay(from: { host: string; port: number }, to: { host: string; port: number }) {
  const heard: Buffer[] = [];
  const sockets = new Set<Socket>();
  const server: Server = createServer((client) => {
    const upstream = createConnection(to.port, to.host);
    sockets.add(client).add(upstream);
    client.on('data', (d: Buffer) => {
      heard.push(d);
      upstream.write(d);
    });
    upstream.on('data', (d: Buffer) => {
      heard.push(d);
      client.write(d);
    });
    for (const s of [client, upstream]) {
      s.on('error', () => undefined);
      s.on('close', () => (s === client ? upstream : client).destroy());
    }
  });
  const listening = new Promise<void>((ok, fail) => {
    server.once('error', fail);
    server.listen(from.port, from.host, () => ok());
  });
  return {
    listening,
    heard: () => Buffer.concat(heard).toString('latin1'),
    close: () => {
      for (const s of sockets) s.destroy();
      server.close();
    },
  };
}

describe('a relay holding an earlier run’s address, forwarding to the next run', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-relay-'));
  const hosts: Served[] = [];
  let relayed: ReturnType<typeof relay> | undefined;
  afterAll(() => {
    relayed?.close();
    hosts.forEach((h) => h.proc.kill());
    rmSync(dir, { recursive: true, force: true });
  });

  it('is never believed, with the earlier ticket or the new one, and learns nothing it can use', async () => {
    const { port, start } = await oneAddress(dir);
    const earlier = await start();
    hosts.push(earlier);
    earlier.proc.kill('SIGKILL');
    await ended(earlier);
    // the relay takes the earlier address before the next run can serve it again
    const next = { host: '', port };
    relayed = relay({ host: earlier.host, port }, next);
    await relayed.listening;
    const later = await start();
    hosts.push(later);
    next.host = later.host;
    // the page left open at the earlier address, with the ticket it had and with the new one pasted in
    const at = { host: earlier.host, port };
    expect(await openChannel(at, earlier.token)).toBe('unproven');
    expect(await openChannel(at, later.token)).toBe('unproven');
    // nothing the relay heard drives the next run: not its hellos, not what it answered
    const heard = relayed.heard();
    expect(heard).toContain('GET /ipc-hello?');
    for (const secret of [earlier.token, later.token]) expect(heard).not.toContain(secret);
    const lines = heard.match(/GET \/ipc-hello\?[^ ]+/g) ?? [];
    for (const line of lines) {
      const again = await sendRaw(later, 'GET', line.slice(4), {});
      // a hello heard is a hello again, whose answer only the page that made it can use
      const answer = again.status === 200 ? (JSON.parse(again.body.toString()) as { channel: string }) : null;
      if (answer) {
        const forged = await sendRaw(later, 'POST', '/ipc-call', {
          'X-Korvel-Channel': answer.channel,
          'X-Korvel-Call': '1',
          'X-Korvel-Head': '0'.repeat(64),
        });
        expect(forged.status).toBe(403);
      }
    }
    // the page's own address served by the next run itself: the new ticket goes on there
    relayed.close();
    const channel = await channelOf(later, later.token);
    expect((await channelCall(later, channel, '/ipc/app_ready', {})).opened?.status).toBe(200);
  });
});
