// How the page makes sure that the program at its address is its own loopback host before it sends it
// anything, and that an answer came from that host.
//
// Whoever listens at the page's address once the host has stopped gets every request the page sends there, and
// could answer each with success. So the page sends no secret to anybody: it sends a fresh random challenge,
// and the host answers with an HMAC of it under its key (HMAC-SHA256 of "korvel proof PORT SESSION
// CHALLENGE", SESSION being the host's random id of this run). Only when that checks out (WebCrypto's verify,
// which compares in constant time) does the page send calls, each with the pass of this run (the HMAC of
// "korvel session PORT SESSION") and a fresh call id; the host seals each answer with the HMAC of "korvel
// answer PORT SESSION CALL", and an answer without that seal is not believed. A pass somebody overheard is
// good with one run of the host only, so it dies with that run.
//
// The key is what the hosts on one address keep for the session, so that a page left open goes on with the
// next host there. It is never in an address: the address a run prints carries that run's ticket, and the
// proof carries the key wrapped for a holder of that ticket (XOR the HMAC-SHA512 of "korvel key PORT SESSION
// CHALLENGE" under the ticket). So an address opened again after its run ended, while another program holds
// the port, hands that program a ticket that no later host takes. Each run prints an address of its own
// (127.A.B.C), so nothing another program left at an earlier address (a page cached for long, a service worker)
// ever sees a printed ticket; a host on a kept port serves the last runs' addresses too, for their open pages.

/** What the page holds to check its host: the ticket of the address it came from, until a host proved itself
 * with it; from then on the key of the hosts at its address, which a host started again there proves too. */
export type PageSecret = { ticket: string } | { key: CryptoKey };

/** The host at the page's address as it proved itself: its run, the pass for it and the key to check seals. */
export interface ProvenHost {
  key: CryptoKey;
  session: string;
  pass: string;
  port: string;
}

/**
 * What a proof request found: the proven host; "gone" when nothing answered at all; "unproven" when a program
 * answered but did not prove that it holds the page's key (another key, or another program).
 */
export type ProofFound = ProvenHost | 'gone' | 'unproven';

const HEX = /^[0-9a-f]+$/;
const encoder = new TextEncoder();

export function toHex(bytes: ArrayBuffer | Uint8Array): string {
  return [...new Uint8Array(bytes)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

function fromHex(hex: string): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(hex.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return out;
}

/** `bytes` fresh random bytes in hex. */
export function randomHex(bytes: number): string {
  return toHex(crypto.getRandomValues(new Uint8Array(bytes)));
}

/** The text the host seals for `purpose`: its fields are digits and hex, so the spaces part them unambiguously. */
function sealedText(purpose: string, port: string, session: string, rest?: string): Uint8Array<ArrayBuffer> {
  return encoder.encode(`korvel ${purpose} ${port} ${session}${rest === undefined ? '' : ` ${rest}`}`);
}

const isHex = (text: unknown, length: number): text is string =>
  typeof text === 'string' && text.length === length && HEX.test(text);

/** The key wrapped in a proof, taken out with the ticket; held as a key WebCrypto never hands out. */
async function unwrapKey(ticket: string, wrapped: string, port: string, session: string, challenge: string) {
  const byTicket = await crypto.subtle.importKey(
    'raw',
    encoder.encode(ticket),
    { name: 'HMAC', hash: 'SHA-512' },
    false,
    ['sign'],
  );
  const pad = new Uint8Array(await crypto.subtle.sign('HMAC', byTicket, sealedText('key', port, session, challenge)));
  const key = fromHex(wrapped).map((b, i) => b ^ pad[i]);
  return crypto.subtle.importKey('raw', key, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign', 'verify']);
}

/**
 * Asks the program at the page's address to prove that it holds the page's key, through `ask` (which sends the
 * challenge, and nothing else, to /ipc-proof); nothing of the page's secret leaves the page.
 */
export async function askForProof(
  secret: PageSecret,
  port: string,
  ask: (challenge: string) => Promise<Response>,
): Promise<ProofFound> {
  const challenge = randomHex(32);
  let res: Response;
  try {
    res = await ask(challenge);
  } catch {
    return 'gone';
  }
  let answer: unknown = null;
  try {
    if (res.ok) answer = await res.json();
  } catch {
    // no JSON: no proof
  }
  const { session, proof, key: wrapped } = (answer ?? {}) as { session?: unknown; proof?: unknown; key?: unknown };
  if (!isHex(session, 64) || !isHex(proof, 64)) return 'unproven';
  let key: CryptoKey;
  if ('key' in secret) key = secret.key;
  else if (isHex(wrapped, 128)) key = await unwrapKey(secret.ticket, wrapped, port, session, challenge);
  else return 'unproven';
  if (!(await crypto.subtle.verify('HMAC', key, fromHex(proof), sealedText('proof', port, session, challenge))))
    return 'unproven';
  const pass = toHex(await crypto.subtle.sign('HMAC', key, sealedText('session', port, session)));
  return { key, session, pass, port };
}

/** True when `res`, the answer to the call numbered `call`, carries the seal of the proven host. */
export async function sealedBy(host: ProvenHost, res: Response, call: string): Promise<boolean> {
  const seal = res.headers.get('X-Korvel-Answer');
  if (!isHex(seal, 64)) return false;
  return crypto.subtle.verify('HMAC', host.key, fromHex(seal), sealedText('answer', host.port, host.session, call));
}
