// The host's half of the channel, for the page's tests: it answers an exchange, opens calls and seals answers
// and event records as the loopback host does, in WebCrypto with raw keys (which the page's half never holds); and a
// fake loopback host made of it, in place of the page's fetch.
import { fromHex, helloTag, nonce, toHex, transcript } from './channel';
import { EventStreamParser } from './eventStream';

const encoder = new TextEncoder();
const ECDH = { name: 'ECDH', namedCurve: 'P-256' } as const;

/** The keys of one channel as the host holds them: raw bytes, each usable either way. */
export interface HostChannel {
  id: string;
  run: string;
  call: CryptoKey;
  answer: CryptoKey;
  event: CryptoKey;
  head: CryptoKey;
  confirm: string;
  /** The hello's answer as the host sends it. */
  hello: { run: string; channel: string; key: string; confirm: string };
}

/**
 * The host's answer to a hello carrying `pagePublic`, reached at `address` with `ticket` as its run's: a fresh
 * channel (or the given run, channel id and private key, for fixed vectors).
 */
export async function hostHello(
  pagePublic: string,
  ticket: string,
  address: string,
  given: { run?: string; channel?: string; pair?: CryptoKeyPair } = {},
): Promise<HostChannel> {
  const pair = given.pair ?? (await crypto.subtle.generateKey(ECDH, true, ['deriveBits']));
  const hostPublic = toHex(await crypto.subtle.exportKey('raw', pair.publicKey));
  const run = given.run ?? toHex(crypto.getRandomValues(new Uint8Array(32)));
  const id = given.channel ?? toHex(crypto.getRandomValues(new Uint8Array(16)));
  const page = await crypto.subtle.importKey('raw', fromHex(pagePublic)!, ECDH, false, []);
  const shared = new Uint8Array(await crypto.subtle.deriveBits({ name: 'ECDH', public: page }, pair.privateKey, 256));
  const secret = new Uint8Array(64);
  secret.set(shared);
  secret.set(fromHex(ticket)!, 32);
  const base = await crypto.subtle.importKey('raw', secret, 'HKDF', false, ['deriveBits']);
  const text = transcript(address, run, id, pagePublic, hostPublic);
  const salt = await crypto.subtle.digest('SHA-256', encoder.encode(text));
  const raw = async (purpose: string) =>
    crypto.subtle.deriveBits(
      { name: 'HKDF', hash: 'SHA-256', salt, info: encoder.encode(`korvel ${purpose}`) },
      base,
      256,
    );
  const aes = async (purpose: string) =>
    crypto.subtle.importKey('raw', await raw(purpose), 'AES-GCM', false, ['encrypt', 'decrypt']);
  const hmac = async (purpose: string) =>
    crypto.subtle.importKey('raw', await raw(purpose), { name: 'HMAC', hash: 'SHA-256' }, false, ['sign', 'verify']);
  const confirmKey = await hmac('confirm');
  const confirm = toHex(await crypto.subtle.sign('HMAC', confirmKey, encoder.encode(text)));
  return {
    id,
    run,
    call: await aes('call'),
    answer: await aes('answer'),
    event: await aes('event'),
    head: await hmac('head'),
    confirm,
    hello: { run, channel: id, key: hostPublic, confirm },
  };
}

/** The call's text ("PATH\nBODY") when it opens under the channel's call key as call `number`; else null. */
export async function hostOpenCall(
  c: HostChannel,
  number: number,
  sealed: Uint8Array<ArrayBuffer>,
): Promise<{ path: string; body: string } | null> {
  try {
    const plain = new TextDecoder().decode(
      await crypto.subtle.decrypt({ name: 'AES-GCM', iv: nonce(number, 0) }, c.call, sealed),
    );
    const end = plain.indexOf('\n');
    return { path: plain.slice(0, end), body: plain.slice(end + 1) };
  } catch {
    return null;
  }
}

/** Whether a call's head tag is the channel's for `number`. */
export async function hostHeadMatches(c: HostChannel, number: number, tag: string): Promise<boolean> {
  const bytes = fromHex(tag);
  return !!bytes && crypto.subtle.verify('HMAC', c.head, bytes, encoder.encode(`call ${number}`));
}

/** The host's answer to call `number`, sealed: "STATUS TYPE\nBODY". */
export async function hostSealAnswer(
  c: HostChannel,
  number: number,
  status: number,
  type: string,
  body: string | Uint8Array,
): Promise<Uint8Array<ArrayBuffer>> {
  const head = encoder.encode(`${status} ${type}\n`);
  const tail = typeof body === 'string' ? encoder.encode(body) : body;
  const plain = new Uint8Array(head.length + tail.length);
  plain.set(head);
  plain.set(tail, head.length);
  return new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv: nonce(number, 0) }, c.answer, plain));
}

/** Record `part` of the event stream that call `number` opened, as the host writes it ("data: BASE64\n\n"). */
export async function hostEventRecord(c: HostChannel, number: number, part: number, text: string): Promise<string> {
  const sealed = new Uint8Array(
    await crypto.subtle.encrypt({ name: 'AES-GCM', iv: nonce(number, part) }, c.event, encoder.encode(text)),
  );
  return `data: ${btoa(String.fromCharCode(...sealed))}\n\n`;
}

/** A request the fake host was sent: where, how, and the call it carried, opened. */
export interface SeenRequest {
  url: string;
  init: RequestInit;
  opened?: { path: string; body: string };
}

/** How the fake loopback host of a test behaves; by default as the host of a run that printed `ticket`. */
export interface FakeHostOptions {
  /** The page's port: requests to any other never end. */
  port: string;
  ticket: string;
  /** Answers a hello; `truth` is what this run's host would answer. */
  hello?: (key: string, tag: string, truth: () => Promise<Response>) => Response | Promise<Response>;
  /** Answers an opened call (its path and body); the answer is sealed as the host seals it, unless `seal` says. */
  answer?: (path: string, body: string, request: SeenRequest) => Response | Promise<Response>;
  /** What goes out for call `number` in place of the sealed answer `truth`; null: the answer unsealed. */
  seal?: (
    number: number,
    truth: Uint8Array<ArrayBuffer>,
    sealFor: (other: number) => Promise<Uint8Array<ArrayBuffer>>,
  ) => Uint8Array<ArrayBuffer> | null | Promise<Uint8Array<ArrayBuffer> | null>;
  /** The call number the records of the stream that call `number` opened are sealed for; its own unless given. */
  streamNumber?: (number: number) => number;
  /** The address the host says it was reached at; the page's own unless given (a relay's is another). */
  reachedAt?: string;
}

const octets = (bytes: Uint8Array<ArrayBuffer>, status = 200) =>
  new Response(bytes, { status, headers: { 'Content-Type': 'application/octet-stream' } });
const refusal = (text: string) =>
  new Response(text, { status: 403, headers: { 'Content-Type': 'text/plain; charset=utf-8' } });

/** The bytes a request carried: a text, bytes, or nothing. */
async function bodyOf(init: RequestInit): Promise<Uint8Array<ArrayBuffer>> {
  const b = init.body;
  if (b === undefined || b === null) return new Uint8Array(0);
  return new Uint8Array(await new Response(b as BodyInit).arrayBuffer());
}

/** The plain event stream `res` carries, as the host seals it for call `number`: an empty record, then one a message. */
function sealedStream(c: HostChannel, number: number, res: Response): Response {
  const source = res.body!.getReader();
  const blocks = new EventStreamParser();
  const decoder = new TextDecoder();
  let part = 0;
  const stream = new ReadableStream<Uint8Array>({
    async start(controller) {
      controller.enqueue(encoder.encode(await hostEventRecord(c, number, part++, '')));
      for (;;) {
        const { done, value } = await source.read();
        if (done) break;
        for (const data of blocks.data(decoder.decode(value, { stream: true })))
          controller.enqueue(encoder.encode(await hostEventRecord(c, number, part++, data)));
      }
      controller.close();
    },
  });
  return new Response(stream, { headers: { 'Content-Type': 'text/event-stream' } });
}

/**
 * A loopback host on the test's port as the page meets it, in place of the global fetch: it answers a hello with
 * this run's ticket's tag, takes each call on a channel it made once, opens it and seals its answer. Returns what it
 * was sent.
 */
export function fakeLoopbackHost(h: FakeHostOptions, stub: (f: typeof fetch) => void): SeenRequest[] {
  const seen: SeenRequest[] = [];
  const channels = new Map<string, HostChannel>();
  const taken = new Set<string>();
  stub((async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    const u = new URL(url);
    if (u.port !== h.port) return new Promise<Response>(() => {});
    if (u.pathname === '/ipc-hello') {
      seen.push({ url, init });
      const key = u.searchParams.get('key') ?? '';
      const tag = u.searchParams.get('tag') ?? '';
      const truth = async () => {
        if (!/^04[0-9a-f]{128}$/.test(key) || tag !== (await helloTag(h.ticket, key)))
          return refusal('missing or wrong token');
        const c = await hostHello(key, h.ticket, h.reachedAt ?? `${u.hostname}:${u.port}`);
        channels.set(c.id, c);
        return new Response(JSON.stringify(c.hello), { headers: { 'Content-Type': 'application/json' } });
      };
      return h.hello ? h.hello(key, tag, truth) : truth();
    }
    const head = (init.headers ?? {}) as Record<string, string>;
    const c = channels.get(head['X-Korvel-Channel'] ?? '');
    const number = Number(head['X-Korvel-Call']);
    const request: SeenRequest = { url, init };
    seen.push(request);
    if (u.pathname !== '/ipc-call' || !c || taken.has(`${c.id} ${number}`)) return refusal('missing or wrong token');
    if (!(await hostHeadMatches(c, number, head['X-Korvel-Head'] ?? ''))) return refusal('missing or wrong token');
    const opened = await hostOpenCall(c, number, await bodyOf(init));
    if (!opened) return refusal('the call does not open');
    taken.add(`${c.id} ${number}`);
    request.opened = opened;
    if (opened.path === '/ipc-events') {
      if (!h.answer) return new Promise<Response>(() => {});
      const stream = await h.answer(opened.path, opened.body, request);
      return sealedStream(c, h.streamNumber ? h.streamNumber(number) : number, stream);
    }
    const answer = h.answer ?? (() => new Response('null', { headers: { 'Content-Type': 'application/json' } }));
    const res = await answer(opened.path, opened.body, request);
    const bytes = new Uint8Array(await res.arrayBuffer());
    const type = res.headers.get('Content-Type') ?? 'text/plain; charset=utf-8';
    const truth = await hostSealAnswer(c, number, res.status, type, bytes);
    const sealFor = (other: number) => hostSealAnswer(c, other, res.status, type, bytes);
    const sent = h.seal ? await h.seal(number, truth, sealFor) : truth;
    return sent ? octets(sent) : new Response(bytes, { status: res.status, headers: { 'Content-Type': type } });
  }) as typeof fetch);
  return seen;
}
