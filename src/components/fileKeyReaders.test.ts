// @vitest-environment jsdom
// The readers the page's file reader runs off its thread are exactly those the program's environments
// register for their part-file keys: an environment that reads keys without a `fileKeys.ts`, or a reader
// there that no environment registers, would read a file one way in the worker and another here.
import { afterEach, expect, it } from 'vitest';
import { fileReaders } from '../environments/registry';
import { installEnvironments } from '../installed';
import { FILE_KEY_READERS } from './fileKeyReaders';

let off = () => {};
afterEach(() => off());

it('are the registered environments’ readers, each once', () => {
  off = installEnvironments();
  const registered = fileReaders();
  expect(registered.length).toBeGreaterThan(0);
  expect(new Set(FILE_KEY_READERS)).toEqual(new Set(registered));
  expect(FILE_KEY_READERS).toHaveLength(registered.length);
});
