// Re-keys a body appearance table from body positions to the bodies' stable keys.
import type { BodyInfo } from './bundle';

const INDEX_KEY = /^[0-9]+$/;

/**
 * Moves entries stored under a body position ("0", "1", ...) to that body's key. Null when there is
 * nothing to move or when some body has no key (then positions are the only names that hold).
 */
export function migrateLooks(table: Record<string, string>, bodies: BodyInfo[]): Record<string, string> | null {
  const keys = Object.keys(table);
  if (!keys.some((k) => INDEX_KEY.test(k))) return null;
  if (bodies.some((b) => !b.key)) return null;
  const out: Record<string, string> = {};
  for (const k of keys) if (!INDEX_KEY.test(k)) out[k] = table[k];
  for (const k of keys) {
    if (!INDEX_KEY.test(k)) continue;
    const key = bodies[Number(k)]?.key;
    if (key && !(key in out)) out[key] = table[k];
  }
  return out;
}
