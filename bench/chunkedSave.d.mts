/** Sends save_text of `megabytes` MB, chunked, to the loopback host; resolves with what it answered. */
export function chunkedSave(
  at: { host: string; port: number },
  token: string,
  path: string,
  megabytes: number,
): Promise<string>;
