// A loopback host's proofs and seals as the host makes them, computed with node's own crypto: the fake hosts of
// the page's tests prove themselves and seal their answers with these.
import { createHmac } from 'node:crypto';

/** HMAC-SHA256 in hex. */
export const mac = (key: string, text: string) => createHmac('sha256', key).update(text).digest('hex');

/** The key wrapped for a holder of `ticket`, as the host hands it out with a proof. */
export const wrap = (key: string, ticket: string, text: string) => {
  const pad = createHmac('sha512', ticket).update(text).digest();
  return Buffer.from(Buffer.from(key, 'latin1').map((b, i) => b ^ pad[i])).toString('hex');
};

/** A host's true answer to a challenge on `port`. */
export const proofOf = (h: { key: string; ticket: string; session: string; port: number }, challenge: string) => ({
  session: h.session,
  proof: mac(h.key, `korvel proof ${h.port} ${h.session} ${challenge}`),
  key: wrap(h.key, h.ticket, `korvel key ${h.port} ${h.session} ${challenge}`),
});
