// A program on the test's side that speaks to the loopback host over the page's own channel (the page's module
// itself, in node's WebCrypto): the exchange with a run's ticket, then sealed calls and sealed answers.
import { request } from 'node:http';
import { exchange, openAnswer, randomHex, sealCall, type Channel, type Exchanged } from '../src/kernel/channel';
import type { Where } from './rawHttp';

/** What came back from the host: its status, headers and body, as sent. */
export interface Reply {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: Buffer;
}

/** One request to the host at `at`, on a connection of its own; the reply read whole. */
export function sendRaw(
  at: Where,
  method: string,
  path: string,
  headers: Record<string, string>,
  body: Uint8Array | string = '',
): Promise<Reply> {
  return new Promise((ok, fail) => {
    const req = request({ host: at.host, port: at.port, path, method, headers, agent: false }, (r) => {
      const chunks: Buffer[] = [];
      r.on('data', (c: Buffer) => chunks.push(c));
      r.on('end', () => ok({ status: r.statusCode ?? 0, headers: r.headers, body: Buffer.concat(chunks) }));
      r.on('error', fail);
    });
    req.on('error', fail);
    req.end(body);
  });
}

/**
 * The exchange with the program at `at` as a page there makes it, holding `ticket`; `address` is the page's own
 * ("127.A.B.C:PORT"), the address it was reached at unless given; `page` the page's identity, a fresh one unless
 * given.
 */
export function openChannel(
  at: Where,
  ticket: string,
  address = `${at.host}:${at.port}`,
  page = randomHex(16),
): Promise<Exchanged> {
  return exchange(
    (key, tag) => {
      const res = sendRaw(at, 'GET', `/ipc-hello?key=${key}&tag=${tag}&page=${page}`, {});
      return res.then((r) => new Response(new Uint8Array(r.body), { status: r.status }));
    },
    ticket,
    address,
  );
}

/** A call as it went out, and what the host answered: opened when it opened, else the reply as it came. */
export interface ChannelReply {
  sent: { headers: Record<string, string>; body: Uint8Array };
  reply: Reply;
  opened: { status: number; type: string; body: Buffer } | null;
}

/** A sealed call to `path` ("/ipc/<command>", "/ipc-dialog", "/ipc-events") on `channel`, at `at`. */
export async function channelCall(at: Where, channel: Channel, path: string, body: unknown): Promise<ChannelReply> {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  const call = await sealCall(channel, path, text);
  const reply = await sendRaw(at, 'POST', '/ipc-call', call.headers, call.body);
  const answer = reply.status === 200 ? await openAnswer(channel, call.number, new Uint8Array(reply.body)) : null;
  return {
    sent: { headers: call.headers, body: call.body },
    reply,
    opened: answer && { status: answer.status, type: answer.type, body: Buffer.from(answer.body) },
  };
}

/** The channel, or the test fails saying what the exchange found. */
export async function channelOf(at: Where, ticket: string, address?: string, page?: string): Promise<Channel> {
  const found = await openChannel(at, ticket, address, page);
  if (typeof found === 'string') throw new Error(`the exchange with ${at.host}:${at.port} found ${found}`);
  return found;
}
