// A page whose channel with its running host is made anew (its host refused a call on the old one, as it does for a
// channel it made room for others by dropping), in Debian's chromium against `korvel --serve`: a question asked
// after it still reaches the page and is answered, and a question shown before it is answered after it.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invokeThroughPage, servedPage, until, watchCalls, type Served, type WatchedCall } from './shellHarness';

const question = (message: string) => ({ title: 'Korvel', message, kind: null, okLabel: 'Close', cancelLabel: 'Keep' });

describe('a page whose channel is made anew while its host runs', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-rechannel-'));
  let served: Served;
  let context: BrowserContext;
  let page: Page;
  let calls: WatchedCall[];
  const pageErrors: string[] = [];

  beforeAll(async () => {
    ({ served, context, page } = await servedPage(dir));
    calls = watchCalls(page);
    page.on('pageerror', (e) => pageErrors.push(e.message));
  });

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  /**
   * The page's next call refused as the host refuses a call on a channel it knows no longer: the page makes a new
   * channel and sends the call again there. The channel its calls go on from then on.
   */
  async function channelMadeAnew(): Promise<string> {
    const before = calls.length;
    await page.route('**/ipc-call', (route) => route.fulfill({ status: 403, body: 'the call does not open' }), {
      times: 1,
    });
    await expect(invokeThroughPage(page, 'app_ready', {})).resolves.toBeNull();
    const sent = calls.slice(before).filter((c) => c.path === '/ipc/app_ready');
    expect(sent).toHaveLength(2);
    expect(sent[1].channel).not.toBe(sent[0].channel);
    return sent[1].channel;
  }

  /** Asks the page a question through its host; the answer once the user gave it. */
  const ask = (message: string) => invokeThroughPage(page, 'dialog_ask', question(message));
  const shown = (message: string) =>
    until(
      async () => (await page.locator('.host-ask .ask-message').allInnerTexts()).includes(message),
      `"${message}" shown in the page`,
    );
  const answer = (label: string) => page.locator('.host-ask button', { hasText: label }).click();

  it('asks a question made after the new channel in the page, and takes its answer', async () => {
    const streams = () => calls.filter((c) => c.path === '/ipc-events').map((c) => c.channel);
    const streamBefore = streams().at(-1);
    const channel = await channelMadeAnew();
    // the page's event stream goes on where it was opened: the question reaches it all the same
    expect(streams().at(-1)).toBe(streamBefore);
    expect(channel).not.toBe(streamBefore);
    const asked = ask('Close plans.korvel without saving?');
    await shown('Close plans.korvel without saving?');
    await answer('Close');
    expect(await asked).toBe(true);
  });

  it('takes the answer to a question shown before its channel was made anew', async () => {
    const asked = ask('Replace drawing.korvel?');
    await shown('Replace drawing.korvel?');
    await channelMadeAnew();
    await answer('Keep');
    expect(await asked).toBe(false);
    const again = ask('Replace drawing.korvel?');
    await shown('Replace drawing.korvel?');
    await channelMadeAnew();
    await answer('Close');
    expect(await again).toBe(true);
    expect(await page.locator('.host-banner').count()).toBe(0);
    expect(pageErrors).toEqual([]);
  });
});
