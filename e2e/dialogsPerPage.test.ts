// The loopback host keeps each page's dialogs its own, spoken to as a page speaks to it (raw HTTP): a question
// goes to the asking page's event streams alone (a stream it opens while the question waits hears it too), another
// page's answer to it is refused, and a page whose streams all end leaves no question waiting.
import { request, type ClientRequest } from 'node:http';
import { randomBytes } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { postJson } from './rawHttp';
import { serve, until, type Served } from './shellHarness';

interface HostEvent {
  event: string;
  payload: { id?: number; message?: string };
}

/** A page's event stream, read as it arrives; `close` ends it as a reload would. */
function eventStream(served: Served, page: string) {
  const events: HostEvent[] = [];
  let rest = '';
  const req: ClientRequest = request({
    host: served.host,
    port: served.port,
    path: '/ipc-events',
    headers: { 'X-Korvel-Token': served.token, 'X-Korvel-Page': page },
    // A connection of its own: a kept-alive one may be closed by the host just as the stream starts on it.
    agent: false,
  });
  const open = new Promise<void>((done, fail) => {
    req.on('response', (res) => {
      if (res.statusCode !== 200) fail(new Error(`event stream: ${res.statusCode}`));
      res.on('data', (chunk: Buffer) => {
        rest += chunk.toString('utf8');
        let end: number;
        while ((end = rest.indexOf('\n\n')) >= 0) {
          const block = rest.slice(0, end);
          rest = rest.slice(end + 2);
          if (block.startsWith('data: ')) events.push(JSON.parse(block.slice(6)) as HostEvent);
        }
      });
      res.on('error', () => undefined);
      done();
    });
    req.on('error', () => undefined);
  });
  req.end();
  return { events, open, close: () => req.destroy() };
}

/** A POST as a page sends it; `page` null sends none. */
function post(served: Served, path: string, page: string | null, body: unknown) {
  const headers: Record<string, string> = { 'X-Korvel-Token': served.token };
  if (page !== null) headers['X-Korvel-Page'] = page;
  return postJson(served, path, headers, JSON.stringify(body));
}

const newPage = () => randomBytes(16).toString('hex');
const question = (message: string) => ({ title: 'Korvel', message, kind: null, okLabel: null, cancelLabel: null });
const dialogsOf = (events: HostEvent[]) => events.filter((e) => e.event === 'korvel-dialog').map((e) => e.payload);

describe('dialogs of the loopback host, page by page', () => {
  let served: Served;

  beforeAll(async () => {
    served = await serve([]);
  });

  afterAll(() => {
    served?.proc.kill();
  });

  it("shows a question to the asking page alone, refuses another page's answer and takes the asker's", async () => {
    const [a, b] = [newPage(), newPage()];
    const [streamA, streamB] = [eventStream(served, a), eventStream(served, b)];
    await Promise.all([streamA.open, streamB.open]);

    const askedA = post(served, '/ipc/dialog_ask', a, question('Close Block without saving?'));
    await until(() => dialogsOf(streamA.events).length === 1, "A's question in A's stream");
    const [fromA] = dialogsOf(streamA.events);
    expect(fromA.message).toBe('Close Block without saving?');

    // B's own question reaches B first of all: A's never went to B
    const askedB = post(served, '/ipc/dialog_ask', b, question('Close Part1 without saving?'));
    await until(() => dialogsOf(streamB.events).length === 1, "B's question in B's stream");
    expect(dialogsOf(streamB.events).map((d) => d.message)).toEqual(['Close Part1 without saving?']);

    expect(await post(served, '/ipc-dialog', b, { id: fromA.id, value: 'yes' })).toEqual({
      status: 403,
      body: 'the dialog was asked in another page',
    });
    expect((await post(served, '/ipc-dialog', null, { id: fromA.id, value: 'yes' })).status).toBe(403);
    expect(await post(served, '/ipc-dialog', a, { id: fromA.id, value: 'no' })).toEqual({ status: 200, body: 'null' });
    expect(await askedA).toEqual({ status: 200, body: 'false' });
    // answered once: a second answer finds nothing
    expect((await post(served, '/ipc-dialog', a, { id: fromA.id, value: 'yes' })).status).toBe(404);

    // B goes away (a reload, a closed window) before it answered: its question ends, cancelled, once the host
    // finds the stream gone (its next keep-alive)
    streamB.close();
    expect(await askedB).toEqual({ status: 200, body: 'false' });
    expect(dialogsOf(streamA.events)).toHaveLength(1);
    streamA.close();
  });

  it('tells a question still waiting to a stream its page opens later, where it is answered', async () => {
    const a = newPage();
    const first = eventStream(served, a);
    await first.open;
    const asked = post(served, '/ipc/dialog_ask', a, question('Overwrite plans.korvel?'));
    await until(() => dialogsOf(first.events).length === 1, 'the question in the stream open when it was asked');
    // the page's stream broke (the host learns of it at its next write) and it opened another: the question, which
    // the first may never have delivered, comes down the new one too
    const next = eventStream(served, a);
    await next.open;
    first.close();
    await until(() => dialogsOf(next.events).length === 1, 'the question in the stream opened after it');
    expect(dialogsOf(next.events)).toEqual(dialogsOf(first.events));
    const [{ id }] = dialogsOf(next.events);
    expect(await post(served, '/ipc-dialog', a, { id, value: 'yes' })).toEqual({ status: 200, body: 'null' });
    expect(await asked).toEqual({ status: 200, body: 'true' });
    // answered: a stream opened after that hears nothing of it
    const third = eventStream(served, a);
    await third.open;
    await new Promise((r) => setTimeout(r, 300));
    expect(dialogsOf(third.events)).toEqual([]);
    next.close();
    third.close();
  });

  it('asks nobody for a call that names no page, or a page without a stream, and refuses a malformed page', async () => {
    expect(await post(served, '/ipc/dialog_ask', null, question('Go?'))).toEqual({ status: 200, body: 'false' });
    expect(await post(served, '/ipc/dialog_open', newPage(), { title: 'Open', filters: null })).toEqual({
      status: 200,
      body: 'null',
    });
    for (const page of ['ABCDEF0123456789ABCDEF0123456789', 'a'.repeat(31), 'a'.repeat(33), 'g'.repeat(32)]) {
      const r = await post(served, '/ipc/dialog_ask', page, question('Go?'));
      expect([page, r.status, r.body]).toEqual([
        page,
        400,
        'bad request: X-Korvel-Page must be one page identity of 32 hex digits',
      ]);
    }
  });
});
