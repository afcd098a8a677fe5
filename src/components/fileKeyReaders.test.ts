// @vitest-environment jsdom
// The readers the page's file reader runs off its thread are exactly those the program's environments
// register for their part-file keys, each under its environment's id: a reader there under another id, or one
// that no environment registers, would read a file one way in the worker and another here.
import { afterEach, expect, it } from 'vitest';
import { byLayer } from '../environments/registry';
import { installEnvironments } from '../installed';
import { WORKER_FILE_READERS } from './fileKeyReaders';

let off = () => {};
afterEach(() => off());

it('are the registered environments’ readers, each under its id', () => {
  off = installEnvironments();
  const registered = Object.fromEntries(
    byLayer().flatMap((env) => (env.document?.read ? [[env.id, env.document.read]] : [])),
  );
  expect(Object.keys(registered).length).toBeGreaterThan(0);
  expect(WORKER_FILE_READERS).toEqual(registered);
});
