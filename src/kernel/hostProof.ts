// How the page makes sure that the program at its address is its own loopback host before it sends it
// anything, and that an answer came from that host.
//
// Whoever listens at 127.0.0.1:PORT once the host has stopped gets every request the page sends there, and
// could answer each with success. So the page sends its token to nobody: it sends a fresh random challenge,
// and the host answers with an HMAC of it under the token (HMAC-SHA256 of "korvel proof PORT SESSION
// CHALLENGE", SESSION being the host's random id of this run). Only when that checks out (WebCrypto's
// verify, which compares in constant time) does the page send calls, each with the pass of this run
// (the HMAC of "korvel session PORT SESSION") in place of the token and a fresh call id; the host seals each
// answer with the HMAC of "korvel answer PORT SESSION CALL", and an answer without that seal is not believed.
// A pass somebody overheard is good with one run of the host only, so it dies with that run.

/** The host at the page's address as it proved itself: its run, the pass for it and the key to check seals. */
export interface ProvenHost {
  token: string;
  session: string;
  pass: string;
  key: CryptoKey;
  port: string;
}

/**
 * What a proof request found: the proven host; "gone" when nothing answered at all; "unproven" when a program
 * answered but did not prove that it holds the token (another key, or another program).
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

/**
 * Asks the program at the page's address to prove that it holds `token`, through `ask` (which sends the
 * challenge, and nothing else, to /ipc-proof); nothing of the token leaves the page.
 */
export async function askForProof(
  token: string,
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
  const { session, proof } = (answer ?? {}) as { session?: unknown; proof?: unknown };
  if (!isHex(session, 64) || !isHex(proof, 64)) return 'unproven';
  const key = await crypto.subtle.importKey('raw', encoder.encode(token), { name: 'HMAC', hash: 'SHA-256' }, false, [
    'sign',
    'verify',
  ]);
  if (!(await crypto.subtle.verify('HMAC', key, fromHex(proof), sealedText('proof', port, session, challenge))))
    return 'unproven';
  const pass = toHex(await crypto.subtle.sign('HMAC', key, sealedText('session', port, session)));
  return { token, session, pass, key, port };
}

/** True when `res`, the answer to the call numbered `call`, carries the seal of the proven host. */
export async function sealedBy(host: ProvenHost, res: Response, call: string): Promise<boolean> {
  const seal = res.headers.get('X-Korvel-Answer');
  if (!isHex(seal, 64)) return false;
  return crypto.subtle.verify('HMAC', host.key, fromHex(seal), sealedText('answer', host.port, host.session, call));
}
