// One tab per file, no file replaced without a question, and no save over another program's write: the
// writer of the documents' own files, through Save and Save As against a disk of the test's own.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { resetStore, workPoint } from '../model/store/storeFixture';
import { partFileText } from '../model/partFile';
import { DEFAULT_SHEET } from '../model/types';
import { closeTab, followActiveDocument, newTab, resetDocs, switchTab, useDocs } from './docs';
import { openPathInTab, saveDoc } from './fileOps';
import { changedOnDiskText, existsText, keptChangedText, openInTabText } from './documentWrite';
import { withShellEnvironments } from './environmentFixture';

withShellEnvironments();

/** The disk: each file's text and the number of its last write, which its stamp carries. */
const disk = vi.hoisted(() => {
  const files = new Map<string, { text: string; write: number }>();
  let writes = 0;
  // a file's one name, as the core gives it: ".." resolved, and the disk's one symlink followed
  const canonical = (path: string) => {
    const parts: string[] = [];
    for (const part of path.split('/'))
      if (part === '..') parts.pop();
      else if (part !== '.') parts.push(part);
    const plain = parts.join('/');
    return plain === '/w/link.korvel' ? '/w/a.korvel' : plain;
  };
  return {
    files,
    canonical,
    /** Any program's write; the test's writes stand for another program's. */
    put: (path: string, text: string) => files.set(canonical(path), { text, write: ++writes }),
    text: (path: string) => files.get(canonical(path))?.text,
    stamp: (path: string) => {
      const f = files.get(canonical(path));
      return f ? `w${f.write}` : null;
    },
    reset: () => {
      files.clear();
      writes = 0;
    },
  };
});
const host = vi.hoisted(() => ({
  dialogs: [] as (string | null)[],
  answers: [] as boolean[],
  asked: [] as string[],
  desktop: false,
}));

vi.mock('../kernel/api', () => ({
  hasKernel: () => true,
  inDesktopWindow: () => host.desktop,
  ask: vi.fn(async (message: string) => {
    host.asked.push(message);
    return host.answers.shift() ?? false;
  }),
  bareSaveDialog: vi.fn(async () => host.dialogs.shift() ?? null),
  openDialog: vi.fn(async () => host.dialogs.shift() ?? null),
  loadText: vi.fn(async (path: string) => {
    const text = disk.text(path);
    if (text === undefined) throw new Error(`${path}: No such file or directory (os error 2)`);
    return text;
  }),
  loadTextBytes: vi.fn(async (path: string, arrived: (bytes: number, total: number | null) => void) => {
    const text = disk.text(path);
    if (text === undefined) throw new Error(`${path}: No such file or directory (os error 2)`);
    const bytes = new TextEncoder().encode(JSON.stringify(text));
    arrived(bytes.length, bytes.length);
    return bytes.buffer;
  }),
  // a document's file is never written past the checks
  saveText: vi.fn(async () => {
    throw new Error('written without the checks');
  }),
  fileStamp: vi.fn(async (path: string) => disk.stamp(path)),
  canonicalPath: vi.fn(async (path: string) => disk.canonical(path)),
  saveTextChecked: vi.fn(async (path: string, text: string, expect: string | null) => {
    if (expect !== null && disk.stamp(path) !== null && disk.stamp(path) !== expect) return { written: false };
    disk.put(path, text);
    return { written: true, stamp: disk.stamp(path) };
  }),
  closeGuard: vi.fn(async () => undefined),
  listen: vi.fn(() => () => undefined),
}));

const S = () => useStore.getState();
const D = () => useDocs.getState();
const tabs = () => D().tabs.map((t) => `${t.name}${t.id === D().active ? '*' : ''}${t.dirty ? '●' : ''}`);
const ids = (text: string | undefined) =>
  (JSON.parse(text!) as { features: { id: string }[] }).features.map((f) => f.id);
const part = (name: string, features: string[]) =>
  partFileText(
    {
      format: 'korvel',
      version: 1,
      name,
      units: 'mm',
      material: 'Steel',
      features: features.map(workPoint),
      appearances: {},
      sheet: { ...DEFAULT_SHEET },
    },
    { drawings: [], meshes: [] },
  );

let unfollow = () => {};
beforeEach(() => {
  resetStore();
  resetDocs();
  disk.reset();
  Object.assign(host, { dialogs: [], answers: [], asked: [], desktop: false });
  unfollow = followActiveDocument();
});
afterEach(() => unfollow());

/** a.korvel open and edited in the first tab, b.korvel open and edited in a second, which is active. */
async function twoTabs() {
  disk.put('/w/a.korvel', part('a', ['a0']));
  disk.put('/w/b.korvel', part('b', ['b0']));
  await openPathInTab('/w/a.korvel');
  S().commit([...S().features, workPoint('a21')]);
  await openPathInTab('/w/b.korvel');
  S().commit([...S().features, workPoint('b22')]);
  expect(tabs()).toEqual(['a●', 'b*●']);
}

describe('Save As onto a file open in another tab', () => {
  it('asks, and No writes nothing and leaves both documents as they were', async () => {
    await twoTabs();
    host.dialogs = ['/w/a.korvel'];
    host.answers = [false];
    await saveDoc(true);
    expect(host.asked).toEqual([openInTabText('/w/a.korvel', true)]);
    expect(ids(disk.text('/w/a.korvel'))).toEqual(['a0']);
    expect(tabs()).toEqual(['a●', 'b*●']);
    expect(S().path).toBe('/w/b.korvel');
  });

  // The row: the other tab's Ctrl+S then wrote its own work over the file without a word.
  it('Yes writes it; the other tab keeps its changes without a file, and its Save asks where', async () => {
    await twoTabs();
    host.dialogs = ['/w/a.korvel'];
    host.answers = [true];
    await saveDoc(true);
    expect(ids(disk.text('/w/a.korvel'))).toEqual(['b0', 'b22']);
    expect(tabs()).toEqual(['a●', 'a*']);
    const other = D().tabs[0].snap!.store;
    expect([other.path, other.dirty, other.diskStamp, other.savedFeatures]).toEqual([null, true, null, null]);

    switchTab(D().tabs[0].id);
    host.dialogs = ['/w/a2.korvel'];
    await saveDoc();
    expect(ids(disk.text('/w/a.korvel'))).toEqual(['b0', 'b22']);
    expect(ids(disk.text('/w/a2.korvel'))).toEqual(['a0', 'a21']);
    expect(tabs()).toEqual(['a2*', 'a']);
  });

  it('closes the other tab when it has no changes', async () => {
    disk.put('/w/a.korvel', part('a', ['a0']));
    await openPathInTab('/w/a.korvel');
    newTab('part');
    S().commit([workPoint('n')]);
    host.dialogs = ['/w/a.korvel'];
    host.answers = [true];
    await saveDoc(true);
    expect(host.asked).toEqual([openInTabText('/w/a.korvel', false)]);
    expect(tabs()).toEqual(['a*']);
    expect(ids(disk.text('/w/a.korvel'))).toEqual(['n']);
  });
});

// The same file under two names was two tabs, and Save As under the other name wrote over it without a word.
describe('another name of a file open in a tab', () => {
  it.each(['/w/link.korvel', '/w/sub/../a.korvel', '/w/./a.korvel'])(
    'Save As onto %s asks as for the file’s own name, and Yes lets the other tab go',
    async (other) => {
      await twoTabs();
      host.dialogs = [other];
      host.answers = [true];
      await saveDoc(true);
      expect(host.asked).toEqual([openInTabText(other, true)]);
      expect(ids(disk.text('/w/a.korvel'))).toEqual(['b0', 'b22']);
      expect(D().tabs[0].snap!.store).toMatchObject({ path: null, dirty: true });
    },
  );

  it('opening it brings the file’s tab forward instead of a second tab', async () => {
    await twoTabs();
    await openPathInTab('/w/link.korvel');
    expect(tabs()).toEqual(['a*●', 'b●']);
    expect(S().path).toBe('/w/a.korvel');
  });

  it('Save As onto the document’s own file under another name compares it with what the document read', async () => {
    disk.put('/w/a.korvel', part('a', ['a0']));
    await openPathInTab('/w/a.korvel');
    S().commit([...S().features, workPoint('41')]);
    disk.put('/w/a.korvel', part('a', ['77']));
    host.dialogs = ['/w/link.korvel'];
    host.answers = [false];
    await saveDoc(true);
    expect(host.asked).toEqual([changedOnDiskText('/w/link.korvel')]);
    expect(ids(disk.text('/w/a.korvel'))).toEqual(['77']);
  });
});

describe('Save As onto an existing file', () => {
  it.each<[string, boolean, boolean | null, string[]]>([
    ['asks, and No keeps the file', false, false, ['old']],
    ['asks, and Yes replaces it', false, true, ['mine']],
    ['leaves the question to a Save dialog that asks itself', true, null, ['mine']],
  ])('%s', async (_n, desktop, answer, left) => {
    host.desktop = desktop;
    disk.put('/w/c.korvel', part('c', ['old']));
    S().commit([workPoint('mine')]);
    host.dialogs = ['/w/c.korvel'];
    host.answers = answer === null ? [] : [answer];
    await saveDoc(true);
    expect(host.asked).toEqual(answer === null ? [] : [existsText('/w/c.korvel')]);
    expect(ids(disk.text('/w/c.korvel'))).toEqual(left);
    expect(S().dirty).toBe(left[0] !== 'mine');
  });

  it('asks nothing for a new file, nor for the document’s own', async () => {
    S().commit([workPoint('mine')]);
    host.dialogs = ['/w/new.korvel', '/w/new.korvel'];
    await saveDoc(true);
    S().commit([workPoint('mine'), workPoint('more')]);
    await saveDoc(true);
    expect(host.asked).toEqual([]);
    expect(ids(disk.text('/w/new.korvel'))).toEqual(['mine', 'more']);
  });
});

describe('a file changed by another program', () => {
  /** g.korvel opened and edited (41), then rewritten by another program (77). */
  async function changedUnderneath() {
    disk.put('/w/g.korvel', part('g', ['g0']));
    await openPathInTab('/w/g.korvel');
    S().commit([...S().features, workPoint('41')]);
    disk.put('/w/g.korvel', part('g', ['77']));
  }

  // The row: the file held 41 with only the "Saved" toast, the other program's change gone.
  it('asks before the save; No keeps the file as the other program wrote it and the document unsaved', async () => {
    await changedUnderneath();
    host.answers = [false];
    await saveDoc();
    expect(host.asked).toEqual(['g.korvel was changed by another program since it was opened. Replace it?']);
    expect(ids(disk.text('/w/g.korvel'))).toEqual(['77']);
    expect([S().dirty, S().path]).toEqual([true, '/w/g.korvel']);
    expect(S().message).toEqual({ text: keptChangedText('/w/g.korvel'), level: 'error' });
  });

  it('Yes replaces it, and the next save compares with what this one wrote', async () => {
    await changedUnderneath();
    host.answers = [true];
    await saveDoc();
    expect(ids(disk.text('/w/g.korvel'))).toEqual(['g0', '41']);
    expect([S().dirty, S().diskStamp, S().message?.text]).toEqual([false, disk.stamp('/w/g.korvel'), 'Saved']);
    S().commit([...S().features, workPoint('42')]);
    await saveDoc();
    expect(host.asked).toEqual([changedOnDiskText('/w/g.korvel')]);
    expect(ids(disk.text('/w/g.korvel'))).toEqual(['g0', '41', '42']);
  });

  it('is told also for a tab parked while its file was read, and for a file written while it was open', async () => {
    disk.put('/w/g.korvel', part('g', ['g0']));
    await openPathInTab('/w/g.korvel');
    newTab('part');
    const parked = D().tabs[0].snap!.store;
    expect(parked.diskStamp).toBe(disk.stamp('/w/g.korvel'));
    switchTab(D().tabs[0].id);
    S().commit([...S().features, workPoint('41')]);
    disk.put('/w/g.korvel', part('g', ['77']));
    await saveDoc();
    expect(host.asked).toEqual([changedOnDiskText('/w/g.korvel')]);
    await closeTab(D().tabs[1].id);
  });

  it('a file gone meanwhile is written again without a question', async () => {
    disk.put('/w/g.korvel', part('g', ['g0']));
    await openPathInTab('/w/g.korvel');
    S().commit([...S().features, workPoint('41')]);
    disk.files.delete('/w/g.korvel');
    await saveDoc();
    expect(host.asked).toEqual([]);
    expect(ids(disk.text('/w/g.korvel'))).toEqual(['g0', '41']);
  });
});
