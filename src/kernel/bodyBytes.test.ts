// An answer read as bytes: whole and in order, and in slices of the page's thread however fast its chunks come.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { bodyBytes, READ_SLICE_MS } from './hostSession';

/** An answer of `chunks`, all there at once, with the length the host says (or none). */
function answering(chunks: Uint8Array[], length: number | null): Response {
  const body = new ReadableStream<Uint8Array>({
    start(c) {
      for (const chunk of chunks) c.enqueue(chunk);
      c.close();
    },
  });
  const headers: Record<string, string> = length === null ? {} : { 'Content-Length': String(length) };
  return new Response(body, { headers });
}

afterEach(() => vi.restoreAllMocks());

describe('an answer’s bytes', () => {
  it.each([
    ['its length told', 'told'],
    ['no length told', 'none'],
    ['a length told short of what comes', 'short'],
  ])('reads an answer whole with %s, letting the page draw between slices of its reading', async (_what, told) => {
    const chunks = Array.from({ length: 40 }, (_, i) => new Uint8Array(1000).fill(i));
    const total = 40_000;
    const length = told === 'told' ? total : told === 'short' ? total - 1500 : null;
    // every look at the clock finds a slice's half gone: the reading lets the page in every other chunk
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (now += READ_SLICE_MS / 2 + 1));
    const pauses = vi.spyOn(globalThis, 'setTimeout');
    const arrived: [number, number | null][] = [];
    const bytes = await bodyBytes(answering(chunks, length), (n, all) => arrived.push([n, all]));
    const got = new Uint8Array(bytes);
    expect(got.length).toBe(total);
    for (let i = 0; i < 40; i++) expect(got[i * 1000]).toBe(i);
    expect(arrived.at(-1)).toEqual([total, length]);
    expect(arrived).toHaveLength(40);
    expect(pauses.mock.calls.length).toBeGreaterThanOrEqual(19);
  });
});
