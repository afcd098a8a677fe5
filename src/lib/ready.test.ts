// The page's start-up sign: work queued before it waits, work queued after runs at once, and it is given once.
// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { markAppReady, whenAppReady } from './ready';

describe('the end of start-up', () => {
  it('holds work until start-up is over, then runs it once; later work runs at once', () => {
    const doc = document.implementation.createHTMLDocument('page');
    const log: string[] = [];
    whenAppReady(() => log.push('early'), doc);
    expect(log).toEqual([]);
    markAppReady(doc);
    markAppReady(doc);
    whenAppReady(() => log.push('late'), doc);
    expect(log).toEqual(['early', 'late']);
    expect(doc.documentElement.hasAttribute('data-app-ready')).toBe(true);
  });
});
