// The host's half of the channel, for the page's tests: it answers an exchange, opens calls and seals answers
// and event records as the loopback host does, in WebCrypto with raw keys (which the page's half never holds).
import { fromHex, nonce, toHex, transcript } from './channel';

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
