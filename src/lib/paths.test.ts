// File names as the page reads them: the shape of the core's temporary files, which no document is saved under.
import { describe, expect, it } from 'vitest';
import { isTemporaryName } from './paths';

describe('the name of a temporary file', () => {
  it.each<[string, boolean]>([
    ['/w/.a.korvel-tmp-ABC123.korvel', true],
    ['C:\\w\\.a.korvel-tmp-ABC123.korvel', true],
    ['/w/.notes.korvel-tmp-backup.txt', true],
    ['/w/.notes.korvel-tmp-backup', true],
    ['/w/.a.korvel-tmp-x.korvel-tmp-ABC123.step', true],
    ['/w/a.korvel-tmp-ABC123.korvel', false], // not hidden
    ['/w/.korvel-tmp-ABC123.korvel', false], // no name before the mark
    ['/w/.a.korvel-tmp-ABC12.korvel', false], // five letters
    ['/w/.a.korvel-tmp-AB_123.korvel', false],
    ['/w/.a.korvel-tmp-ABC123.korvel.bak', false], // two extensions
    ['/w/.a.korvel-tmp-ABC123.abcdefghijklmnop', false], // an extension longer than a temporary keeps
    ['/w/.a.korvel-ABC123.korvel', false], // an earlier version's shape
    ['/w/a.korvel', false],
  ])('%s: %s', (path, temporary) => {
    expect(isTemporaryName(path)).toBe(temporary);
  });
});
