// Thrown values as the texts the user reads.

/** An error's message, or anything else thrown as text. */
export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** An error as one line for a toast: its message, control characters shown as "?". */
export function errorLine(e: unknown): string {
  // eslint-disable-next-line no-control-regex
  return errorText(e).replace(/[\u0000-\u001f\u007f]/g, '?');
}
