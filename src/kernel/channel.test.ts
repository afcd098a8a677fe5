// The page's half of the channel in WebCrypto: the fixed vectors that the host's OpenSSL meets too (worked out apart
// by scripts/channelVectors.py), an exchange believed only when confirmed for the page's own address, run and
// ticket, and nothing sealed believed once anything about it is not its own.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  SealedEvents,
  callText,
  exchange,
  fromHex,
  headTag,
  helloTag,
  open,
  openAnswer,
  publicHex,
  seal,
  sealCall,
  toHex,
  type Channel,
} from './channel';
import { hostEventRecord, hostHello, hostOpenCall, hostSealAnswer, type HostChannel } from './channelHostFixture';

interface Vectors {
  given: {
    pagePrivate: string;
    hostPrivate: string;
    ticket: string;
    address: string;
    run: string;
    channel: string;
    call: number;
    callText: string;
    answerText: string;
    streamCall: number;
    eventTexts: string[];
  };
  expected: {
    pagePublic: string;
    hostPublic: string;
    hello: string;
    confirm: string;
    head: string;
    sealedCall: string;
    sealedAnswer: string;
    sealedEvents: string[];
  };
}

const vectors = JSON.parse(readFileSync(join(__dirname, '../../fixtures/channel/vectors.json'), 'utf8')) as Vectors;
const { given, expected } = vectors;

const b64url = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64url');

/** The P-256 pair of a private scalar and its public point, both hex. */
async function pairOf(privateHex: string, publicHexText: string): Promise<CryptoKeyPair> {
  const point = fromHex(publicHexText)!;
  const jwk = { kty: 'EC', crv: 'P-256', x: b64url(point.subarray(1, 33)), y: b64url(point.subarray(33)) };
  const alg = { name: 'ECDH', namedCurve: 'P-256' };
  return {
    privateKey: await crypto.subtle.importKey('jwk', { ...jwk, d: b64url(fromHex(privateHex)!) }, alg, false, [
      'deriveBits',
    ]),
    publicKey: await crypto.subtle.importKey('jwk', jwk, alg, true, []),
  };
}

const json = (value: unknown, status = 200) => new Response(JSON.stringify(value), { status });
const bytes = (hex: string) => fromHex(hex)!;

/** The fixed exchange, as the page makes it, answered with `answer` (the vectors' own unless given). */
async function fixedExchange(answer?: Record<string, string>, address = given.address, ticket = given.ticket) {
  const pair = await pairOf(given.pagePrivate, expected.pagePublic);
  const hello = { run: given.run, channel: given.channel, key: expected.hostPublic, confirm: expected.confirm };
  return exchange(async () => json(answer ?? hello), ticket, address, pair);
}

/** A fresh channel and the host's half of it. */
async function pairedChannel(): Promise<{ channel: Channel; host: HostChannel }> {
  let host: HostChannel | undefined;
  const channel = (await exchange(
    async (key) => {
      host = await hostHello(key, given.ticket, given.address);
      return json(host.hello);
    },
    given.ticket,
    given.address,
  )) as Channel;
  return { channel, host: host! };
}

describe('the fixed vectors', () => {
  it('are met by WebCrypto byte for byte: keys, confirmation, head tag, sealed call, answer and events', async () => {
    const pair = await pairOf(given.pagePrivate, expected.pagePublic);
    expect(await publicHex(pair)).toBe(expected.pagePublic);
    expect(await helloTag(given.ticket, expected.pagePublic)).toBe(expected.hello);
    const channel = await fixedExchange();
    if (typeof channel === 'string') throw new Error(`the fixed exchange was ${channel}`);
    expect([channel.id, channel.run, channel.calls]).toEqual([given.channel, given.run, 0]);
    expect(await headTag(channel.keys.head, given.call)).toBe(expected.head);
    expect(toHex(await seal(channel.keys.call, given.call, 0, callText(given.callText, '')))).not.toBe(
      expected.sealedCall,
    );
    const [path, ...rest] = given.callText.split('\n');
    expect(toHex(await seal(channel.keys.call, given.call, 0, callText(path, rest.join('\n'))))).toBe(
      expected.sealedCall,
    );
    const answer = await openAnswer(channel, given.call, bytes(expected.sealedAnswer));
    const [head, ...body] = given.answerText.split('\n');
    expect(answer && [answer.status, answer.type, new TextDecoder().decode(answer.body)]).toEqual([
      Number(head.split(' ')[0]),
      head.split(' ')[1],
      body.join('\n'),
    ]);
    const events = new SealedEvents(channel, given.streamCall);
    const records = expected.sealedEvents.map((hex) => `data: ${Buffer.from(hex, 'hex').toString('base64')}\n\n`);
    expect(await events.feed(records.join(''))).toEqual(given.eventTexts.slice(1));
    expect(events.opened).toBe(true);
  });
});

describe('the exchange', () => {
  const hello = { run: given.run, channel: given.channel, key: expected.hostPublic, confirm: expected.confirm };
  const flip = (hex: string) => (hex[0] === '0' ? '1' : '0') + hex.slice(1);

  // Each is what a program that is not this run's host at the page's address can send: it never becomes a channel.
  it.each([
    ['a relay at another address', undefined, '127.45.6.79:41234', given.ticket],
    ['the same address on another port', undefined, '127.45.6.78:41235', given.ticket],
    ["an earlier run's ticket", undefined, given.address, flip(given.ticket)],
    ['another run named', { ...hello, run: flip(given.run) }, given.address, given.ticket],
    ['another channel named', { ...hello, channel: flip(given.channel) }, given.address, given.ticket],
    ['a changed confirmation', { ...hello, confirm: flip(expected.confirm) }, given.address, given.ticket],
    ['a point off the curve', { ...hello, key: hello.key.slice(0, -1) + '0' }, given.address, given.ticket],
    ['a compressed point', { ...hello, key: `02${hello.key.slice(2, 66)}` }, given.address, given.ticket],
    ['capitals', { ...hello, confirm: expected.confirm.toUpperCase() }, given.address, given.ticket],
    ['no confirmation', { run: given.run, channel: given.channel, key: hello.key }, given.address, given.ticket],
    ['a ticket that is no ticket', undefined, given.address, 'x'.repeat(64)],
  ])('is not believed from %s', async (_n, answer, address, ticket) => {
    expect(await fixedExchange(answer as Record<string, string> | undefined, address, ticket)).toBe('unproven');
  });

  it.each([
    ['no JSON', () => new Response('<html>')],
    ['a refusal carrying a true answer', () => json(hello, 403)],
    ['a list', () => json([hello])],
  ])('is not believed from an answer of %s', async (_n, answer) => {
    const pair = await pairOf(given.pagePrivate, expected.pagePublic);
    expect(await exchange(async () => answer(), given.ticket, given.address, pair)).toBe('unproven');
  });

  it('finds nothing where nothing answers, and sends nothing but its fresh public key', async () => {
    expect(
      await exchange(
        async () => {
          throw new TypeError('connection refused');
        },
        given.ticket,
        given.address,
      ),
    ).toBe('gone');
    const sent: [string, string][] = [];
    const ask = async (key: string, tag: string) => {
      sent.push([key, tag]);
      return json(null);
    };
    await exchange(ask, given.ticket, given.address);
    await exchange(ask, given.ticket, given.address);
    expect(sent).toHaveLength(2);
    expect(sent[0][0]).toMatch(/^04[0-9a-f]{128}$/);
    expect(sent[1][0]).not.toBe(sent[0][0]);
    // each tag is bound to its own key, and is no tag of another ticket
    expect(sent[0][1]).toBe(await helloTag(given.ticket, sent[0][0]));
    expect(sent[1][1]).not.toBe(sent[0][1]);
    expect(sent[0][1]).not.toBe(await helloTag('1'.repeat(64), sent[0][0]));
    expect(sent.join()).not.toContain(given.ticket);
  });

  it('meets the host half of a fresh exchange, at the address and with the ticket both hold', async () => {
    const { channel, host } = await pairedChannel();
    expect(typeof channel).toBe('object');
    expect(channel.id).toBe(host.id);
  });
});

describe('calls and answers', () => {
  it('numbers every call afresh and seals it so only the host reads it, path and all', async () => {
    const { channel, host } = await pairedChannel();
    const text = '{"path":"/home/ann/plans.korvel","text":"the whole design"}';
    const first = await sealCall(channel, '/ipc/save_text_checked', text);
    const second = await sealCall(channel, '/ipc/save_text_checked', text);
    expect([first.number, second.number]).toEqual([1, 2]);
    expect(toHex(first.body)).not.toBe(toHex(second.body));
    for (const c of [first, second]) {
      const wire = Buffer.from(c.body).toString('latin1') + JSON.stringify(c.headers);
      for (const secret of ['/home/ann', 'plans.korvel', 'whole design', 'save_text', given.ticket])
        expect(wire).not.toContain(secret);
      expect(c.headers).toMatchObject({
        'X-Korvel-Channel': channel.id,
        'X-Korvel-Call': String(c.number),
        'Content-Type': 'application/octet-stream',
      });
    }
    expect(await hostOpenCall(host, 2, second.body)).toEqual({ path: '/ipc/save_text_checked', body: text });
    expect(await hostOpenCall(host, 1, second.body)).toBeNull();
  });

  it('believes an answer only whole, for its own call, from the channel’s host', async () => {
    const { channel, host } = await pairedChannel();
    const { host: other } = await pairedChannel();
    const sealed = await hostSealAnswer(host, 5, 500, 'text/plain; charset=utf-8', 'permission denied (os error 13)');
    const opened = await openAnswer(channel, 5, sealed);
    expect(opened && [opened.status, opened.type, new TextDecoder().decode(opened.body)]).toEqual([
      500,
      'text/plain; charset=utf-8',
      'permission denied (os error 13)',
    ]);
    const flipped = sealed.slice();
    flipped[2] ^= 1;
    const cases: [string, Promise<Uint8Array<ArrayBuffer>>, number][] = [
      ['the answer to another call', Promise.resolve(sealed), 6],
      ['a flipped byte', Promise.resolve(flipped), 5],
      ['the tag cut off', Promise.resolve(sealed.slice(0, -16)), 5],
      ['nothing', Promise.resolve(new Uint8Array(0)), 5],
      ["another channel's host", hostSealAnswer(other, 5, 200, 'application/json', 'null'), 5],
      ['no status line', hostSealAnswer(host, 5, 200, 'application/json', 'null').then((s) => s.slice(0, 0)), 5],
    ];
    for (const [name, answer, number] of cases)
      expect(await openAnswer(channel, number, await answer), name).toBeNull();
  });

  it('takes no answer whose first line is not a status and a type', async () => {
    const { channel, host } = await pairedChannel();
    for (const [status, type] of [
      [99, 'x'],
      [600, 'x'],
    ] as const)
      expect(await openAnswer(channel, 3, await hostSealAnswer(host, 3, status, type, 'null'))).toBeNull();
    const plainNoLine = new Uint8Array(
      await crypto.subtle.encrypt(
        { name: 'AES-GCM', iv: new Uint8Array([0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0]) },
        host.answer,
        new TextEncoder().encode('200 application/json'),
      ),
    );
    expect(await openAnswer(channel, 3, plainNoLine)).toBeNull();
  });

  it('keeps numbers past 32 bits apart in the nonce', async () => {
    const { channel, host } = await pairedChannel();
    const sealed = await hostSealAnswer(host, 2 ** 32 + 1, 200, 'application/json', 'null');
    expect(await openAnswer(channel, 1, sealed)).toBeNull();
    expect((await openAnswer(channel, 2 ** 32 + 1, sealed))?.status).toBe(200);
    await expect(open(channel.keys.answer, -1, 0, sealed)).rejects.toThrow(RangeError);
  });
});

describe('sealed event streams', () => {
  async function streamOf(number: number) {
    const { channel, host } = await pairedChannel();
    return { channel, host, events: new SealedEvents(channel, number) };
  }

  it('reads records in order across chunks and comments, the first one showing the stream is the host’s', async () => {
    const { host, events } = await streamOf(9);
    const text = [
      await hostEventRecord(host, 9, 0, ''),
      ': keep-alive\n\n',
      await hostEventRecord(host, 9, 1, '{"event":"a","payload":1}'),
      await hostEventRecord(host, 9, 2, '{"event":"b","payload":2}'),
    ].join('');
    expect(events.opened).toBe(false);
    const got: string[] = [];
    for (let at = 0; at < text.length; at += 7) got.push(...((await events.feed(text.slice(at, at + 7))) ?? ['!']));
    expect(got).toEqual(['{"event":"a","payload":1}', '{"event":"b","payload":2}']);
    expect(events.opened).toBe(true);
  });

  it.each([
    [
      'a record out of order',
      [
        [0, ''],
        [2, '{"event":"a"}'],
      ],
    ],
    [
      'a record of another stream',
      [
        [0, ''],
        [1, '{"event":"a"}', 10],
      ],
    ],
    ['a first record that is not empty', [[0, '{"event":"a"}']]],
    [
      'a record twice',
      [
        [0, ''],
        [1, '{"event":"a"}'],
        [1, '{"event":"a"}'],
      ],
    ],
  ] as const)('believes nothing from %s on', async (_n, records) => {
    const { host, events } = await streamOf(9);
    let last: string[] | null = [];
    for (const [part, text, number] of records as readonly (readonly [number, string, number?])[])
      last = await events.feed(await hostEventRecord(host, number ?? 9, part, text));
    expect(last).toBeNull();
    expect(await events.feed(await hostEventRecord(host, 9, 1, '{"event":"late"}'))).toBeNull();
    expect(events.opened).toBe(false);
  });

  it('believes nothing that is no base64 record', async () => {
    const { events } = await streamOf(9);
    expect(await events.feed('data: {"event":"korvel-dialog","payload":{"id":1}}\n\n')).toBeNull();
  });
});
