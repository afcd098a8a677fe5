// One tab per file, no file replaced without a question, and no save over another program's write: the
// writer of the documents' own files, through Save and Save As against a disk of the test's own.
import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { resetStore, workPoint } from '../model/store/storeFixture';
import { partFileText } from '../model/partFile';
import { DEFAULT_SHEET, type DrawingSheet } from '../model/types';
import { closeTab, followActiveDocument, newTab, resetDocs, switchTab, tabFile, useDocs } from './docs';
import { openPathInTab, saveDoc } from './fileOps';
import {
  changedOnDiskText,
  chooseExport,
  existsText,
  hardLinkExportText,
  keptChangedText,
  keptLinkedText,
  openInTabText,
  openInThisTabText,
  otherNamesText,
} from './documentWrite';
import { withShellEnvironments } from './environmentFixture';
import { temporaryNameText } from '../lib/paths';
import { drawingActions, useDrawing } from '../drawing/store';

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
  /** Device and inode by one name, where a test gives them; else the one name stands for them. */
  const inodes = new Map<string, string>();
  return {
    files,
    canonical,
    inodes,
    identity: (path: string) => inodes.get(canonical(path)) ?? `id:${canonical(path)}`,
    /** Any program's write; the test's writes stand for another program's. */
    put: (path: string, text: string) => files.set(canonical(path), { text, write: ++writes }),
    text: (path: string) => files.get(canonical(path))?.text,
    stamp: (path: string) => {
      const f = files.get(canonical(path));
      return f ? `w${f.write}` : null;
    },
    reset: () => {
      files.clear();
      inodes.clear();
      writes = 0;
    },
  };
});
const host = vi.hoisted(() => ({
  dialogs: [] as (string | null)[],
  answers: [] as boolean[],
  asked: [] as string[],
  desktop: false,
  /** The next save lands on disk, and then its answer never comes: the host stopped. */
  stopAfterWrite: false,
  /** The disk's files have this many other names (hard links). */
  otherNames: 0,
  HostStopped: class HostStopped extends Error {
    constructor() {
      super("the program's host stopped; your open documents are kept in this page");
    }
  },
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
  fileStamp: vi.fn(async (path: string) => {
    // a path through a file, as the system refuses it
    if (disk.text(path.replace(/\/[^/]*$/, '')) !== undefined)
      throw new Error(`${path}: Not a directory (os error 20)`);
    return disk.stamp(path);
  }),
  // the disk's files are one file under every name that reaches them, as device and inode make them
  fileIdentity: vi.fn(async (path: string) => disk.identity(path)),
  // each name its own place: a hard link (an identity given to a second name) is another entry of one file
  fileEntry: vi.fn(async (path: string) => `entry:${disk.canonical(path)}`),
  NO_FILE: '',
  HostStopped: host.HostStopped,
  saveTextChecked: vi.fn(
    async (
      path: string,
      text: string,
      expect: string | null,
      checks: { sentSha256?: string; splitLinks?: boolean } = {},
    ) => {
      const now = disk.stamp(path);
      const held = disk.text(path);
      // the digest of the file's bytes, as the host takes it
      const own = held !== undefined && checks.sentSha256 === createHash('sha256').update(held, 'utf8').digest('hex');
      if (expect !== null && now !== null && now !== expect && !own) return { written: false, found: now };
      if (host.otherNames && !checks.splitLinks) return { written: false, found: now, otherNames: host.otherNames };
      disk.put(path, text);
      if (host.stopAfterWrite) {
        host.stopAfterWrite = false;
        throw new host.HostStopped();
      }
      return { written: true, stamp: disk.stamp(path) };
    },
  ),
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
  Object.assign(host, { dialogs: [], answers: [], asked: [], desktop: false, stopAfterWrite: false, otherNames: 0 });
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

/** Holds the next file read back until the returned function is called, as a large file's read would. */
async function holdTheNextRead(): Promise<() => void> {
  let finish = () => {};
  const gate = new Promise<void>((done) => (finish = done));
  const { loadTextBytes } = await import('../kernel/api');
  const read = vi.mocked(loadTextBytes).getMockImplementation()!;
  vi.mocked(loadTextBytes).mockImplementationOnce(async (path, arrived) => {
    await gate;
    return read(path, arrived);
  });
  return finish;
}

// One file under two names (a hard link, a bind mount: the host gives both one identity) was two tabs, and two
// quick opens of one file made two tabs while the first still read it.
describe('one file, one tab', () => {
  it('a file still being read is that file’s tab: a second open of it, under any name, goes there', async () => {
    disk.put('/w/a.korvel', part('a', ['a0']));
    disk.put('/w/b.korvel', part('b', ['b0']));
    await openPathInTab('/w/b.korvel');
    const finish = await holdTheNextRead();
    const first = openPathInTab('/w/a.korvel');
    const second = openPathInTab('/w/link.korvel');
    const third = openPathInTab('/w/sub/../a.korvel');
    await second;
    await third;
    finish();
    await first;
    expect(tabs()).toEqual(['b', 'a*']);
    expect(S().path).toBe('/w/a.korvel');
    expect(D().tabs.some((t) => t.reading)).toBe(false);
  });

  // Another program's save gives a.korvel a new inode while it is read, and its old inode goes to c.korvel: a tab
  // that kept the identity it saw first sent c.korvel into a.korvel's tab, and a.korvel's new file into a tab of
  // its own.
  it.each([
    ['still being read', true],
    ['open', false],
  ])(
    'a tab whose file is %s is found by the file its path names now, not by an inode it once had',
    async (_w, held) => {
      disk.put('/w/a.korvel', part('a', ['a0']));
      disk.put('/w/c.korvel', part('c', ['c0']));
      disk.inodes.set('/w/a.korvel', 'ino:5');
      const finish = held ? await holdTheNextRead() : () => {};
      const first = openPathInTab('/w/a.korvel');
      if (!held) await first;
      disk.inodes.set('/w/a.korvel', 'ino:6');
      disk.inodes.set('/w/c.korvel', 'ino:5');
      const again = openPathInTab('/w/link.korvel');
      const other = openPathInTab('/w/c.korvel');
      await again;
      await other;
      finish();
      await first;
      expect(D().tabs.map((t) => [t.name, tabFile(t.id)?.path])).toEqual([
        ['a', '/w/a.korvel'],
        ['c', '/w/c.korvel'],
      ]);
      expect(D().tabs.some((t) => t.reading)).toBe(false);
    },
  );

  it('Save As onto a file still being read into another tab asks the open-tab question', async () => {
    disk.put('/w/a.korvel', part('a', ['a0']));
    S().commit([workPoint('mine')]);
    const finish = await holdTheNextRead();
    const opening = openPathInTab('/w/a.korvel');
    switchTab(D().tabs[0].id);
    host.dialogs = ['/w/link.korvel'];
    host.answers = [false];
    await saveDoc(true);
    expect(host.asked).toEqual([openInTabText('/w/link.korvel', false)]);
    finish();
    await opening;
    expect(ids(disk.text('/w/a.korvel'))).toEqual(['a0']);
  });
});

describe('an export onto a file open as a document', () => {
  const dialog = { title: 'Export STEP', filters: [] };

  it.each<[string, boolean, string[]]>([
    ['No leaves the other tab and its file', false, ['a●', 'b*●']],
    ['Yes: the other tab keeps its changes without a file', true, ['a●', 'b*●']],
  ])('in another tab: the open-tab question Save As asks; %s', async (_what, yes, after) => {
    await twoTabs();
    host.dialogs = ['/w/link.korvel'];
    host.answers = [yes];
    host.desktop = true;
    const target = await chooseExport(dialog);
    expect(host.asked).toEqual([openInTabText('/w/link.korvel', true)]);
    expect(target?.path ?? null).toBe(yes ? '/w/link.korvel' : null);
    target?.written();
    expect(tabs()).toEqual(after);
    expect(D().tabs[0].snap!.store.path).toBe(yes ? null : '/w/a.korvel');
  });

  it('in another tab without changes: Yes closes that tab once the export is written', async () => {
    disk.put('/w/a.korvel', part('a', ['a0']));
    await openPathInTab('/w/a.korvel');
    newTab('part');
    host.dialogs = ['/w/a.korvel'];
    host.answers = [true];
    const target = await chooseExport(dialog);
    expect(host.asked).toEqual([openInTabText('/w/a.korvel', false)]);
    expect(tabs()).toEqual(['a', 'Part1*']);
    target!.written();
    expect(tabs()).toEqual(['Part1*']);
  });

  it.each([false, true])(
    'in this tab: asks, and Yes keeps the document open, unsaved, without a file (%s)',
    async (yes) => {
      disk.put('/w/a.korvel', part('a', ['a0']));
      await openPathInTab('/w/a.korvel');
      host.dialogs = ['/w/a.korvel'];
      host.answers = [yes];
      const target = await chooseExport(dialog);
      expect(host.asked).toEqual([openInThisTabText('/w/a.korvel')]);
      target?.written();
      expect(tabs()).toEqual([yes ? 'a*●' : 'a*']);
      expect(S().path).toBe(yes ? null : '/w/a.korvel');
    },
  );

  // An export takes seconds (a STEP export rebuilds the part): the user may go to another tab meanwhile. The
  // document was still let go of as another tab's, and closed for having no changes: its work went with the file.
  it('in this tab, parked before the export is written: the document still stays, unsaved, without a file', async () => {
    disk.put('/w/a.korvel', part('a', ['a0']));
    await openPathInTab('/w/a.korvel');
    host.dialogs = ['/w/a.korvel'];
    host.answers = [true];
    const target = await chooseExport(dialog);
    newTab('part');
    target!.written();
    expect(tabs()).toEqual(['a●', 'Part1*']);
    switchTab(D().tabs[0].id);
    expect([S().path, S().dirty, S().features.map((f) => f.id)]).toEqual([null, true, ['a0']]);
  });

  it('onto another existing file asks whether to replace it where the dialog does not', async () => {
    disk.put('/w/c.step', 'ISO-10303-21;');
    host.dialogs = ['/w/c.step', '/w/c.step'];
    host.answers = [false];
    expect(await chooseExport(dialog)).toBeNull();
    expect(host.asked).toEqual([existsText('/w/c.step')]);
    host.desktop = true;
    expect((await chooseExport(dialog))?.path).toBe('/w/c.step');
    expect(host.asked).toHaveLength(1);
  });
});

// An export onto a hard link of an open part gives the link a file of its own: the part's file stays as it was.
// Before, the user was asked to replace that file and close its tab, and the tab closed though its file was unchanged.
describe('an export onto a hard link of a file open as a document', () => {
  const dialog = { title: 'Export STEP', filters: [] };
  beforeEach(() => disk.inodes.set('/w/hard.korvel', disk.identity('/w/a.korvel')));

  it.each<[string, boolean, boolean]>([
    ['in another tab, No', false, false],
    ['in another tab, Yes', false, true],
    ['in this tab, No', true, false],
    ['in this tab, Yes', true, true],
  ])('%s: says the other name keeps its version, and closes no tab and lets go of no file', async (_n, here, yes) => {
    disk.put('/w/a.korvel', part('a', ['a0']));
    await openPathInTab('/w/a.korvel');
    if (!here) newTab('part');
    host.dialogs = ['/w/hard.korvel'];
    host.answers = [yes];
    const before = tabs();
    const target = await chooseExport(dialog);
    expect(host.asked).toEqual([hardLinkExportText('/w/hard.korvel', '/w/a.korvel', here)]);
    expect(target?.path ?? null).toBe(yes ? '/w/hard.korvel' : null);
    target?.written();
    expect(tabs()).toEqual(before);
    if (!here) switchTab(D().tabs[0].id);
    expect([S().path, S().dirty]).toEqual(['/w/a.korvel', false]);
  });

  it('says so in words', () => {
    expect(hardLinkExportText('/w/hard.korvel', '/w/a.korvel', false)).toBe(
      'hard.korvel is another name (a hard link) of a.korvel, open in another tab. The export gives hard.korvel a file of its own: a.korvel keeps the version it has, and its tab stays open. Export?',
    );
  });

  it('Save As onto it leaves the other tab its file, and asks about the other names when it writes', async () => {
    disk.put('/w/a.korvel', part('a', ['a0']));
    disk.put('/w/hard.korvel', part('a', ['a0']));
    await openPathInTab('/w/a.korvel');
    newTab('part');
    S().commit([workPoint('mine')]);
    host.dialogs = ['/w/hard.korvel'];
    host.otherNames = 1;
    host.answers = [true, true];
    await saveDoc(true);
    expect(host.asked).toEqual([existsText('/w/hard.korvel'), otherNamesText('/w/hard.korvel', 1)]);
    expect(tabs()).toEqual(['a', 'hard*']);
    switchTab(D().tabs[0].id);
    expect(S().path).toBe('/w/a.korvel');
  });
});

// The row: the title block kept the part's name from when the drawing was made after the part was saved
// under another name.
describe('the title block of a part saved under another name', () => {
  afterEach(() => drawingActions.clear());

  it.each<[string, string, string, string, string]>([
    ['follows where it read the old name', 'Part1', 'Part1', 'bracket', 'bracket'],
    ['keeps what the user wrote', 'Bracket, left', 'BR-7', 'Bracket, left', 'BR-7'],
  ])('%s, in the file written and on the sheet', async (_n, title, partNo, titleAfter, partNoAfter) => {
    drawingActions.ensureSheet();
    drawingActions.setSheet({ title: { ...useDrawing.getState().sheets[0].title, title, partNo } });
    host.dialogs = ['/w/bracket.korvel'];
    await saveDoc(true);
    const saved = (JSON.parse(disk.text('/w/bracket.korvel')!) as { drawings: DrawingSheet[] }).drawings[0].title;
    expect([saved.title, saved.partNo]).toEqual([titleAfter, partNoAfter]);
    const shown = useDrawing.getState().sheets[0].title;
    expect([shown.title, shown.partNo]).toEqual([titleAfter, partNoAfter]);
    expect(tabs()).toEqual(['bracket*']);
  });
});

// A file of the temporary shape is the user's and no save sweeps it; still, the page saves no document under it.
describe('Save As under the name of a temporary file', () => {
  it.each(['/w/.a.korvel-tmp-ABC123.korvel', '/w/.Bracket v2.korvel-tmp-x9Y8z7'])(
    'refuses %s with a text and writes nothing',
    async (name) => {
      S().commit([workPoint('mine')]);
      host.dialogs = [name];
      await saveDoc(true);
      expect(disk.text(name)).toBeUndefined();
      expect(S().message).toEqual({ text: temporaryNameText(name), level: 'error' });
      expect([S().path, S().dirty]).toEqual([null, true]);
    },
  );
});

describe('a save that another program’s version met', () => {
  // The row: a Yes to the question then wrote over whatever stood there by then, also a version that
  // landed after the question.
  it('Yes replaces only the version asked about: one that landed meanwhile is asked about again', async () => {
    disk.put('/w/g.korvel', part('g', ['g0']));
    await openPathInTab('/w/g.korvel');
    S().commit([...S().features, workPoint('41')]);
    disk.put('/w/g.korvel', part('g', ['77']));
    const { ask } = await import('../kernel/api');
    vi.mocked(ask).mockImplementationOnce(async (message: string) => {
      host.asked.push(message);
      disk.put('/w/g.korvel', part('g', ['78']));
      return true;
    });
    host.answers = [false];
    await saveDoc();
    expect(host.asked).toEqual([changedOnDiskText('/w/g.korvel'), changedOnDiskText('/w/g.korvel')]);
    expect(ids(disk.text('/w/g.korvel'))).toEqual(['78']);
    expect(S().dirty).toBe(true);
  });

  it('a file created at a new name meanwhile is asked about, not written over', async () => {
    S().commit([workPoint('mine')]);
    host.dialogs = ['/w/new.korvel'];
    const { bareSaveDialog } = await import('../kernel/api');
    vi.mocked(bareSaveDialog).mockImplementationOnce(async () => {
      return '/w/new.korvel';
    });
    const { fileStamp } = await import('../kernel/api');
    vi.mocked(fileStamp).mockImplementationOnce(async (path: string) => {
      const none = disk.stamp(path);
      disk.put(path, part('theirs', ['t']));
      return none;
    });
    host.answers = [false];
    await saveDoc(true);
    expect(host.asked).toEqual([changedOnDiskText('/w/new.korvel')]);
    expect(ids(disk.text('/w/new.korvel'))).toEqual(['t']);
  });
});

// An atomic save gives the saved name a new file: the file's other names (hard links) would keep the old version.
describe('a file with other names', () => {
  it.each<[boolean, string[], string]>([
    [false, ['a0'], 'a●'],
    [true, ['a0', '41'], 'a'],
  ])('asks before the save splits them; Yes %s', async (yes, written, tab) => {
    disk.put('/w/a.korvel', part('a', ['a0']));
    await openPathInTab('/w/a.korvel');
    S().commit([...S().features, workPoint('41')]);
    host.otherNames = 2;
    host.answers = [yes];
    await saveDoc();
    expect(host.asked).toEqual([otherNamesText('/w/a.korvel', 2)]);
    expect(ids(disk.text('/w/a.korvel'))).toEqual(written);
    expect(tabs()).toEqual([`${tab.replace('●', '')}*${tab.includes('●') ? '●' : ''}`]);
    if (!yes) expect(S().message).toEqual({ text: keptLinkedText('/w/a.korvel'), level: 'error' });
  });

  it.each([
    [
      1,
      'a.korvel is one file with another name (a hard link). Saving gives a.korvel a file of its own: the other name keeps the version it has now and no longer follows a.korvel. Save it?',
    ],
    [
      3,
      'a.korvel is one file with 3 other names (hard links). Saving gives a.korvel a file of its own: the other names keep the version they have now and no longer follow a.korvel. Save it?',
    ],
  ])('says what a save does to %i other name(s)', (others, text) => {
    expect(otherNamesText('/w/a.korvel', others)).toBe(text);
  });
});

// The row: the host stopped after its save replaced the file and before it answered; the next Ctrl+S
// took the page's own save for another program's and asked.
describe('a save whose answer never came', () => {
  it.each<[string, string[]]>([
    ['saved again as it was', []],
    ['edited, then saved again', ['42']],
  ])('is known to have landed when the file holds what was sent: %s, no question', async (_what, more) => {
    disk.put('/w/g.korvel', part('g', ['g0']));
    await openPathInTab('/w/g.korvel');
    S().commit([...S().features, workPoint('41')]);
    host.stopAfterWrite = true;
    await saveDoc();
    expect(S().message?.text).toBe(
      "Save failed: the program's host stopped; your open documents are kept in this page",
    );
    expect(S().dirty).toBe(true);
    if (more.length) S().commit([...S().features, ...more.map(workPoint)]);
    await saveDoc();
    expect(host.asked).toEqual([]);
    expect(ids(disk.text('/w/g.korvel'))).toEqual(['g0', '41', ...more]);
    expect([S().dirty, S().message?.text]).toEqual([false, 'Saved']);
    // and another program's version after it is still asked about
    disk.put('/w/g.korvel', part('g', ['77']));
    S().commit([...S().features, workPoint('43')]);
    await saveDoc();
    expect(host.asked).toEqual([changedOnDiskText('/w/g.korvel')]);
  });
});

describe('the words of a failed save', () => {
  // The row: Save As to a path whose folder is a file named the current document's path and a missing
  // folder.
  it('names the path chosen and the system’s reason when a folder on it is a file', async () => {
    disk.put('/w/g.korvel', part('g', ['g0']));
    await openPathInTab('/w/g.korvel');
    host.dialogs = ['/w/g.korvel/x.korvel'];
    await saveDoc(true);
    expect(S().message).toEqual({
      text: 'Save failed: /w/g.korvel/x.korvel: Not a directory (os error 20)',
      level: 'error',
    });
  });
});

describe('a first save whose answer never came', () => {
  it('asks nothing when it is saved again to that file, which holds it', async () => {
    S().commit([workPoint('mine')]);
    host.dialogs = ['/w/new.korvel', '/w/new.korvel'];
    host.stopAfterWrite = true;
    await saveDoc();
    expect([S().path, S().dirty]).toEqual([null, true]);
    await saveDoc();
    expect(host.asked).toEqual([]);
    expect([S().path, S().dirty, S().message?.text]).toEqual(['/w/new.korvel', false, 'Saved']);
  });
});
