// How the loopback host lets a browser keep the program's files: the build's files named after their content are
// kept for good; the pages and the files under fixed names carry an entity tag per coding, and a request naming
// it is answered "not modified" with no body, on a connection that goes on serving.
import { request } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { isWholeAnswer, raw, type Where } from './rawHttp';
import { serve, type Served } from './shellHarness';

interface Got {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: Buffer;
}

function get(at: Where, path: string, headers: Record<string, string> = {}): Promise<Got> {
  return new Promise((ok, fail) => {
    const req = request({ host: at.host, port: at.port, path, method: 'GET', headers, agent: false }, (r) => {
      const chunks: Buffer[] = [];
      r.on('data', (c: Buffer) => chunks.push(c));
      r.on('end', () => ok({ status: r.statusCode ?? 0, headers: r.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', fail);
    req.end();
  });
}

const KEPT_FOR_GOOD = 'public, max-age=31536000, immutable';

describe('the program’s files in a browser’s cache', () => {
  let served: Served;
  let hashed: string[] = [];

  beforeAll(async () => {
    served = await serve();
    const index = (await get(served, '/')).body.toString('utf8');
    hashed = [...new Set([...index.matchAll(/"\.(\/assets\/[^"]+)"/g)].map((m) => m[1]))];
  });

  afterAll(() => served?.proc.kill());

  it('keeps the files named after their content for good, and asks about every other', async () => {
    expect(hashed.length).toBeGreaterThan(2);
    const fixed = ['/', '/index.html', '/splash.html', '/splash.jpg', '/favicon.png', '/fonts/DejaVuSans.ttf'];
    for (const path of [...hashed, ...fixed]) {
      const got = await get(served, path, { 'Accept-Encoding': 'gzip, br' });
      expect([path, got.status]).toEqual([path, 200]);
      expect([path, got.headers['cache-control']]).toEqual([path, hashed.includes(path) ? KEPT_FOR_GOOD : 'no-cache']);
      expect(got.headers.etag, path).toMatch(/^"[0-9a-f]{32}(-br|-gzip)?"$/);
    }
  });

  it.each([
    ['as it is', undefined, ''],
    ['brotli', 'br', '-br'],
    ['gzip', 'gzip', '-gzip'],
  ])(
    'answers a request that names the tag of the bytes it holds (%s) "not modified", with no body',
    async (_, coding, end) => {
      const accept: Record<string, string> = coding ? { 'Accept-Encoding': coding } : {};
      for (const path of ['/', '/splash.html', hashed[0]]) {
        const first = await get(served, path, accept);
        const tag = String(first.headers.etag);
        expect(tag.endsWith(`${end}"`), `${path} ${tag}`).toBe(true);
        const again = await get(served, path, { ...accept, 'If-None-Match': tag });
        expect([path, again.status, again.body.length]).toEqual([path, 304, 0]);
        expect(again.headers.etag, path).toBe(tag);
        expect(again.headers['cache-control'], path).toBe(first.headers['cache-control']);
        // a tag of other bytes, or of the same bytes in another coding, is no match: the file comes whole
        for (const other of ['"0123456789abcdef0123456789abcdef"', tag.replace(end ? `${end}"` : '"', '-zz"')]) {
          const whole = await get(served, path, { ...accept, 'If-None-Match': other });
          expect([path, other, whole.status, whole.body.equals(first.body)]).toEqual([path, other, 200, true]);
        }
      }
    },
  );

  it('goes on serving on the connection that was answered "not modified"', async () => {
    const tag = String((await get(served, '/splash.html')).headers.etag);
    const head = (extra: string) => `GET /splash.html HTTP/1.1\r\nHost: ${served.host}:${served.port}\r\n${extra}\r\n`;
    const { reply } = await raw(served, head(`If-None-Match: ${tag}\r\n`) + head(''), 8000, (r) => {
      const second = r.indexOf('HTTP/1.1 200');
      return second > 0 && isWholeAnswer(r.slice(second));
    });
    expect(reply.startsWith('HTTP/1.1 304')).toBe(true);
    // nothing between the first answer's head and the second answer
    const second = reply.indexOf('HTTP/1.1 200');
    expect(second).toBe(reply.indexOf('\r\n\r\n') + 4);
    expect(reply.slice(second)).toContain('<title>Korvel</title>');
  });
});
