// The page's half of its channel with the loopback host, in WebCrypto: the exchange, the keys and the sealing.
//
// The exchange: the page sends a fresh P-256 public key with a tag that shows it holds this run's ticket
// (GET /ipc-hello?key=…&tag=…&page=…: the tag is an HMAC of the key under a key derived from the ticket, so only a
// holder of the ticket makes the host keep a channel; the page names itself, which is no key); the host answers with the run's identity, a fresh channel
// id, a fresh public key of its own and a confirmation. Both sides write
// the transcript (the protocol, the address and port the host was reached on, the run, the channel, both public
// keys) and derive the channel's keys with HKDF-SHA256 from the shared secret followed by the run's ticket,
// salted with the transcript's SHA-256. The confirmation is an HMAC of the transcript under one of those keys:
// only a program that holds this run's ticket and was reached at the page's own address can make it, so a relay
// at another address, or a program holding an earlier run's ticket, is never believed.
//
// Then every request travels sealed with AES-256-GCM under the call key, its nonce the call's number (8 bytes)
// and a part (4 bytes, 0), each number used once; the host seals its answer to call n under the answer key with
// the same nonce, and the records of an event stream opened by call n under the event key with parts 0, 1, 2, ….
// A call's head carries an HMAC of its number under the head key, so the host judges it before its body comes.
// The same exchange and sealing are worked out by the host's OpenSSL and by scripts/channelVectors.py, to the
// byte (fixtures/channel/vectors.json).

import { EventStreamParser } from './eventStream';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function toHex(bytes: ArrayBuffer | Uint8Array): string {
  return Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');
}

/** The bytes of lower-case hex digits; null for anything else (an odd count, capitals, other characters). */
export function fromHex(hex: string): Uint8Array<ArrayBuffer> | null {
  if (hex.length % 2 !== 0 || !/^[0-9a-f]*$/.test(hex)) return null;
  const out = new Uint8Array(hex.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return out;
}

const isHex = (text: unknown, length: number): text is string =>
  typeof text === 'string' && text.length === length && /^[0-9a-f]*$/.test(text);

/** Is `text` a run's ticket as a printed address carries it: 64 lower-case hex digits. */
export const isTicket = (text: unknown): text is string => isHex(text, 64);

/** `bytes` fresh random bytes in hex. */
export function randomHex(bytes: number): string {
  return toHex(crypto.getRandomValues(new Uint8Array(bytes)));
}

const ECDH = { name: 'ECDH', namedCurve: 'P-256' } as const;
const AES = { name: 'AES-GCM', length: 256 } as const;
const HMAC = { name: 'HMAC', hash: 'SHA-256', length: 256 } as const;

/** The channel's keys, each for one purpose; none of them ever leaves WebCrypto. */
export interface ChannelKeys {
  /** Seals what the page sends. */
  call: CryptoKey;
  /** Opens the host's answers. */
  answer: CryptoKey;
  /** Opens the records of the host's event streams. */
  event: CryptoKey;
  /** Tags a call's number for its head. */
  head: CryptoKey;
}

/** A channel the host confirmed: its id, the run it belongs to, its keys, and the last call number used. */
export interface Channel {
  id: string;
  run: string;
  keys: ChannelKeys;
  calls: number;
}

/** What the exchange found: the channel; "gone" when nothing answered; "unproven" when a program answered but
 * did not confirm the exchange (another run, another program, an answer made at another address). */
export type Exchanged = Channel | 'gone' | 'unproven';

/** A fresh key pair for one exchange; its private half never leaves WebCrypto. */
export function exchangeKeyPair(): Promise<CryptoKeyPair> {
  return crypto.subtle.generateKey(ECDH, false, ['deriveBits']);
}

/** The public half as the host reads it: the uncompressed point in hex (130 digits). */
export async function publicHex(pair: CryptoKeyPair): Promise<string> {
  return toHex(await crypto.subtle.exportKey('raw', pair.publicKey));
}

/** The tag that shows the host a hello comes from a holder of `ticket`: bound to the hello's public key. */
export async function helloTag(ticket: string, publicKey: string): Promise<string> {
  const ticketBytes = fromHex(ticket);
  if (!ticketBytes || ticketBytes.length !== 32) throw new Error('a ticket is 64 hex digits');
  const base = await crypto.subtle.importKey('raw', ticketBytes, 'HKDF', false, ['deriveKey']);
  const key = await crypto.subtle.deriveKey(
    { name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: encoder.encode('korvel hello') },
    base,
    HMAC,
    false,
    ['sign'],
  );
  return toHex(await crypto.subtle.sign('HMAC', key, encoder.encode(`hello ${publicKey}`)));
}

/** The text both sides put their names to, a line a field. */
export function transcript(address: string, run: string, channel: string, page: string, host: string): string {
  return `korvel channel 1\naddress ${address}\nrun ${run}\nchannel ${channel}\npage ${page}\nhost ${host}\n`;
}

/**
 * The channel's keys and the key that checks the host's confirmation, from the page's private key, the host's
 * public point (hex), the run's ticket (hex) and the transcript.
 */
export async function deriveKeys(
  privateKey: CryptoKey,
  hostPublic: string,
  ticket: string,
  text: string,
): Promise<{ keys: ChannelKeys; confirm: CryptoKey } | null> {
  const point = fromHex(hostPublic);
  const ticketBytes = fromHex(ticket);
  if (!point || point.length !== 65 || point[0] !== 4 || !ticketBytes || ticketBytes.length !== 32) return null;
  let shared: ArrayBuffer;
  try {
    const host = await crypto.subtle.importKey('raw', point, ECDH, false, []);
    shared = await crypto.subtle.deriveBits({ name: 'ECDH', public: host }, privateKey, 256);
  } catch {
    // not a point on the curve
    return null;
  }
  const secret = new Uint8Array(64);
  secret.set(new Uint8Array(shared));
  secret.set(ticketBytes, 32);
  const base = await crypto.subtle.importKey('raw', secret, 'HKDF', false, ['deriveKey']);
  secret.fill(0);
  const salt = await crypto.subtle.digest('SHA-256', encoder.encode(text));
  const derive = (purpose: string, algorithm: AesKeyGenParams | HmacKeyGenParams, usages: KeyUsage[]) =>
    crypto.subtle.deriveKey(
      { name: 'HKDF', hash: 'SHA-256', salt, info: encoder.encode(`korvel ${purpose}`) },
      base,
      algorithm,
      false,
      usages,
    );
  const [call, answer, event, head, confirm] = await Promise.all([
    derive('call', AES, ['encrypt']),
    derive('answer', AES, ['decrypt']),
    derive('event', AES, ['decrypt']),
    derive('head', HMAC, ['sign']),
    derive('confirm', HMAC, ['verify']),
  ]);
  return { keys: { call, answer, event, head }, confirm };
}

interface HelloAnswer {
  run: string;
  channel: string;
  key: string;
  confirm: string;
}

const isHello = (a: unknown): a is HelloAnswer => {
  const h = (a ?? {}) as Partial<Record<keyof HelloAnswer, unknown>>;
  return isHex(h.run, 64) && isHex(h.channel, 32) && isHex(h.key, 130) && isHex(h.confirm, 64);
};

/**
 * The page's side of the exchange with the program at `address` ("127.A.B.C:PORT", the page's own): `hello` sends
 * the public key and its tag and nothing else; the channel only when the answer confirms it under `ticket`.
 */
export async function exchange(
  hello: (publicKey: string, tag: string) => Promise<Response>,
  ticket: string,
  address: string,
  pair?: CryptoKeyPair,
): Promise<Exchanged> {
  if (!isTicket(ticket)) return 'unproven';
  const mine = pair ?? (await exchangeKeyPair());
  const page = await publicHex(mine);
  let res: Response;
  try {
    res = await hello(page, await helloTag(ticket, page));
  } catch {
    return 'gone';
  }
  let answer: unknown = null;
  try {
    if (res.ok) answer = await res.json();
  } catch {
    // no JSON: no answer
  }
  if (!isHello(answer)) return 'unproven';
  const text = transcript(address, answer.run, answer.channel, page, answer.key);
  const derived = await deriveKeys(mine.privateKey, answer.key, ticket, text);
  if (!derived) return 'unproven';
  const confirm = fromHex(answer.confirm)!;
  // WebCrypto's verify compares in constant time
  if (!(await crypto.subtle.verify('HMAC', derived.confirm, confirm, encoder.encode(text)))) return 'unproven';
  return { id: answer.channel, run: answer.run, keys: derived.keys, calls: 0 };
}

/** The AES-GCM nonce of a call's number (8 bytes, big-endian) and a part (4 bytes). */
export function nonce(number: number, part: number): Uint8Array<ArrayBuffer> {
  if (!Number.isSafeInteger(number) || number < 0 || !Number.isInteger(part) || part < 0 || part > 0xffffffff)
    throw new RangeError(`no nonce for call ${number}, part ${part}`);
  const iv = new Uint8Array(12);
  const view = new DataView(iv.buffer);
  view.setUint32(0, Math.floor(number / 2 ** 32));
  view.setUint32(4, number % 2 ** 32);
  view.setUint32(8, part);
  return iv;
}

/** AES-256-GCM of `plain` under the nonce of `number` and `part`: the ciphertext and its 16-byte tag. */
export async function seal(
  key: CryptoKey,
  number: number,
  part: number,
  plain: Uint8Array<ArrayBuffer>,
): Promise<Uint8Array<ArrayBuffer>> {
  return new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv: nonce(number, part) }, key, plain));
}

/** The plain text of `sealed`; null when it does not open under `key`, `number` and `part`. */
export async function open(
  key: CryptoKey,
  number: number,
  part: number,
  sealed: Uint8Array<ArrayBuffer>,
): Promise<Uint8Array<ArrayBuffer> | null> {
  const iv = nonce(number, part);
  try {
    return new Uint8Array(await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, sealed));
  } catch {
    return null;
  }
}

/** The tag a call's head carries: an HMAC of its number, so the host judges the call before its body comes. */
export async function headTag(key: CryptoKey, number: number): Promise<string> {
  return toHex(await crypto.subtle.sign('HMAC', key, encoder.encode(`call ${number}`)));
}

/** What a call to the host's `path` (/ipc/<command>, /ipc-dialog or /ipc-events) carries: the path, then the body. */
export function callText(path: string, body: Uint8Array | string): Uint8Array<ArrayBuffer> {
  const head = encoder.encode(`${path}\n`);
  const tail = typeof body === 'string' ? encoder.encode(body) : body;
  const out = new Uint8Array(head.length + tail.length);
  out.set(head);
  out.set(tail, head.length);
  return out;
}

/** How a request's body is sealed for the host: the channel's call key, the call's number and the path it asks for. */
export interface CallSeal {
  key: CryptoKey;
  number: number;
  path: string;
}

/** A request's body: `body` sealed as its call when `how` is given (the loopback host's channel), else as it is. */
export async function requestBody(how: CallSeal | undefined, body: Uint8Array | string): Promise<BodyInit> {
  if (!how) return typeof body === 'string' ? body : new Uint8Array(body);
  return seal(how.key, how.number, 0, callText(how.path, body));
}

/** A call sealed for the host: its number, the headers that name it, and its body. */
export interface SealedCall {
  number: number;
  headers: Record<string, string>;
  body: Uint8Array<ArrayBuffer>;
}

/** The headers of call `number` of `channel`. */
export async function callHeaders(channel: Channel, number: number): Promise<Record<string, string>> {
  return {
    'Content-Type': 'application/octet-stream',
    'X-Korvel-Channel': channel.id,
    'X-Korvel-Call': String(number),
    'X-Korvel-Head': await headTag(channel.keys.head, number),
  };
}

/** Takes the channel's next call number, never used before in it. */
export function nextCall(channel: Channel): number {
  channel.calls += 1;
  return channel.calls;
}

/** Seals a call to `path` with `body` as the channel's next call. */
export async function sealCall(channel: Channel, path: string, body: Uint8Array | string): Promise<SealedCall> {
  const number = nextCall(channel);
  const [headers, sealed] = await Promise.all([
    callHeaders(channel, number),
    seal(channel.keys.call, number, 0, callText(path, body)),
  ]);
  return { number, headers, body: sealed };
}

/** An answer opened: the host's status, its content type and its body. */
export interface OpenedAnswer {
  status: number;
  type: string;
  body: Uint8Array<ArrayBuffer>;
}

/** The answer to call `number`: null unless it opens under the channel's answer key and reads "STATUS TYPE\n…". */
export async function openAnswer(
  channel: Channel,
  number: number,
  sealed: Uint8Array<ArrayBuffer>,
): Promise<OpenedAnswer | null> {
  const plain = await open(channel.keys.answer, number, 0, sealed);
  if (!plain) return null;
  const end = plain.indexOf(10);
  const head = end < 0 ? null : /^([1-5]\d\d) ([^\n]*)$/.exec(decoder.decode(plain.subarray(0, end)));
  if (!head) return null;
  // a view, not a copy: a rebuild's answer runs to tens of megabytes
  return { status: Number(head[1]), type: head[2], body: plain.subarray(end + 1) };
}

function base64Bytes(text: string): Uint8Array<ArrayBuffer> | null {
  try {
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

/**
 * The records of an event stream that call `number` opened, as they arrive ("data: BASE64" blocks, comments
 * between them): each opened in order, the first one empty. Null from `feed` once a record does not open: from
 * then on nothing of the stream is believed.
 */
export class SealedEvents {
  private readonly blocks = new EventStreamParser();
  private part = 0;
  private broken = false;

  constructor(
    private readonly channel: Channel,
    private readonly number: number,
  ) {}

  /** The texts of the records completed by `chunk`; the opening record gives none. */
  async feed(chunk: string): Promise<string[] | null> {
    if (this.broken) return null;
    const out: string[] = [];
    for (const data of this.blocks.data(chunk)) {
      const sealed = base64Bytes(data.trim());
      const part = this.part++;
      const plain = sealed && (await open(this.channel.keys.event, this.number, part, sealed));
      if (!plain || (part === 0 && plain.length > 0)) {
        this.broken = true;
        return null;
      }
      if (part > 0) out.push(decoder.decode(plain));
    }
    return out;
  }

  /** Whether the stream's first record, which shows it is the host's, has come. */
  get opened(): boolean {
    return this.part > 0 && !this.broken;
  }
}
