import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { DrawingSheet } from '../model/types';
import { withShellEnvironments } from '../components/environmentFixture';

withShellEnvironments();

vi.mock('../kernel/api', () => ({ hasKernel: () => false }));

const { statusText, toolCard } = await import('./Drawing');
const { drawingKeys } = await import('./environment');
const { environment } = await import('../environments/registry');
const { drawingActions, useDrawing } = await import('./store');
const { useStore } = await import('../model/store');
const { dirtyAlong, resetStore } = await import('../model/store/storeFixture');

const key = (k: string) => ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false });

describe('status line and tool card', () => {
  it.each([
    [{ busy: true, tool: 'dimension', pending: null }, null, 'Projecting views…'],
    [{ busy: false, tool: 'select', pending: null }, 'Click a part in the view', 'Click a part in the view'],
    [{ busy: false, tool: 'base', pending: null }, null, 'Click on the sheet to place the base view'],
    [{ busy: false, tool: 'projected', pending: null }, null, 'Drag from a view to where the projected view goes'],
    [
      { busy: false, tool: 'projected', pending: { parent: 'v' } },
      null,
      'Drag from a view, or click where the projected view goes (right/left/above/below/diagonal) · Esc to finish',
    ],
    [{ busy: false, tool: 'section', pending: null }, null, 'Click on a view where the cut goes'],
    [{ busy: false, tool: 'dimension', pending: { a: { view: 'v', p: [0, 0] } } }, null, 'Click the second point'],
    [{ busy: false, tool: 'note', pending: null }, null, 'Click to place a note'],
    [
      { busy: false, tool: 'select', pending: null },
      null,
      'Drag views to arrange them · Delete removes the selected item',
    ],
  ] as const)('%j with hint %s reads %s', (s, hint, text) => expect(statusText(s as never, hint)).toBe(text));

  it('marks the steps done as the inputs come in', () => {
    expect(toolCard('projected', null, null)).toMatchObject({
      steps: ['Press on the parent view', expect.any(String)],
      done: 0,
    });
    expect(toolCard('projected', { parent: 'v' }, 'Front')).toMatchObject({
      steps: ['Parent view: Front', expect.any(String)],
      done: 1,
    });
    expect(toolCard('dimension', { a: { view: 'v', p: [0, 0] }, b: { view: 'v', p: [1, 0] } }, null)?.done).toBe(2);
    expect(toolCard('section', null, null)?.tip).toBeUndefined();
    expect(toolCard('select', null, null)).toBeNull();
  });
});

describe('drawing keys', () => {
  beforeEach(() => {
    drawingActions.clear();
    drawingActions.ensureSheet();
  });

  it('ends a running tool on Enter and Escape, and leaves Escape to the shell when nothing runs', () => {
    drawingActions.setTool('dimension');
    drawingActions.setPending({ a: { view: 'v', p: [0, 0] } });
    expect(drawingKeys(key('Escape'))).toBe(true);
    expect([useDrawing.getState().tool, useDrawing.getState().pending]).toEqual(['select', null]);
    expect(drawingKeys(key('Escape'))).toBe(false);
    drawingActions.setTool('note');
    expect(drawingKeys(key('Enter'))).toBe(true);
    expect(useDrawing.getState().tool).toBe('select');
  });

  it('deletes the selected note with Delete', () => {
    const id = drawingActions.addNote(1, 1, 'x');
    drawingActions.select(id);
    expect(drawingKeys(key('Delete'))).toBe(true);
    expect(useDrawing.getState().sheets[0].notes).toEqual([]);
  });
});

describe('the drawing as a share of the document', () => {
  // the shell's drawing environment, which follows the part's saves as the program's does
  const share = () => environment('drawing')!.document!;
  beforeEach(() => {
    drawingActions.clear();
  });

  it('saves the sheets, opens a file with its projection and no history, and parks each tab apart with its history', () => {
    drawingActions.ensureSheet();
    drawingActions.addSheet();
    drawingActions.addNote(5, 5, 'first');
    const steps = useDrawing.getState().undoN;
    expect(steps).toBeGreaterThan(0);
    const mine = useDrawing.getState().sheets;
    expect(share().save!()).toEqual({ drawings: mine });

    const parked = share().capture();
    share().restore(null); // a new, empty document in another tab
    expect(useDrawing.getState()).toMatchObject({ sheets: [], undoN: 0, redoN: 0, projection: 'first' });

    share().open!({ drawings: [mine[0]], projection: 'third', meshes: [] });
    expect(useDrawing.getState()).toMatchObject({ sheets: [mine[0]], active: 0, projection: 'third', undoN: 0 });

    share().restore(parked); // back to the first tab: its sheets, active sheet and its own history
    expect(useDrawing.getState()).toMatchObject({ sheets: mine, active: 1, projection: 'first', undoN: steps });
    expect(useDrawing.getState().lines).toEqual({});
  });

  // Mended fault: undoing a drawing change back to the saved drawings left the part marked unsaved.
  describe('the unsaved mark and the drawing history', () => {
    const S = () => useStore.getState();
    const D = () => useDrawing.getState();
    const h = () => environment('drawing')!.history!;
    const note = (text: string) => () => void drawingActions.addNote(1, 1, text);
    const point = (id: string) => ({ id, name: id, type: 'workPoint' }) as never;
    beforeEach(() => {
      resetStore();
      drawingActions.clear();
    });

    it.each([
      ['saved', () => S().markSaved('/p/a.korvel')],
      [
        'parked in another tab and back',
        () => {
          S().markSaved('/p/a.korvel');
          const parked = { store: { ...S() }, drawing: share().capture() };
          S().startBlank('Part2');
          share().restore(null);
          S().resumeDocument(parked.store);
          share().restore(parked.drawing);
        },
      ],
    ])('undo back to the drawings %s clears the mark, and redo sets it again', (_what, clean) => {
      drawingActions.ensureSheet();
      note('a')();
      clean();
      const at = D().sheets;
      expect(
        dirtyAlong(
          note('b'),
          () => h().undo(),
          () => h().redo(),
          () => h().undo(),
        ),
      ).toEqual([true, false, true, false]);
      expect(D().sheets).toBe(at);
    });

    // Mended fault: a drawing change made while the part file was written was taken as saved, and lost on close.
    it('keeps a drawing change made while the file is written unsaved, and undo back to the written sheets saved', () => {
      drawingActions.ensureSheet();
      note('a')();
      const at = 2_000_000;
      const file = share().save!(at);
      note('b')(); // lands while the file is written
      S().markSaved('/p/a.korvel', undefined, at);
      expect(file.drawings).not.toBe(D().sheets);
      expect(S().dirty).toBe(true);
      h().undo();
      expect(D().sheets).toBe(file.drawings);
      expect(S().dirty).toBe(false);
    });

    // Mended fault: the title block kept the part's name from when the drawing was made. It follows a save under
    // another name once that save landed; a Save As that failed or was declined leaves it as the part's name has it.
    it('renames the title block with the part once its save under the new name landed, never before', () => {
      S().markSaved('/p/old.korvel', 'old');
      drawingActions.ensureSheet();
      drawingActions.addSheet();
      drawingActions.setSheet({ title: { ...D().sheets[1].title, title: 'Weld detail' } });
      const titles = () => D().sheets.map((sheet) => [sheet.title.title, sheet.title.partNo]);
      expect(titles()).toEqual([
        ['old', 'old'],
        ['Weld detail', 'old'],
      ]);
      const failed = share().save!(2_000_001, { from: 'old', to: 'lost' });
      expect((failed.drawings as DrawingSheet[])[0].title.title).toBe('lost');
      expect(titles()[0]).toEqual(['old', 'old']);

      const file = share().save!(2_000_002, { from: 'old', to: 'new' });
      S().markSaved('/p/new.korvel', 'new', 2_000_002);
      expect(D().sheets).toBe(file.drawings);
      expect(titles()).toEqual([
        ['new', 'new'],
        ['Weld detail', 'new'],
      ]);
      expect(S().dirty).toBe(false);

      // a change made while the file was written keeps its place and stays unsaved; the names follow all the same
      share().save!(2_000_003, { from: 'new', to: 'newer' });
      note('meanwhile')();
      S().markSaved('/p/newer.korvel', 'newer', 2_000_003);
      expect(titles()[0]).toEqual(['newer', 'newer']);
      expect(D().sheets[1].notes.map((n) => n.text)).toEqual(['meanwhile']);
      expect(S().dirty).toBe(true);
    });

    it('takes the first blank sheet of a saved part without sheets as saved', () => {
      S().markSaved('/p/a.korvel');
      expect(
        dirtyAlong(
          () => drawingActions.ensureSheet(),
          note('a'),
          () => h().undo(),
        ),
      ).toEqual([false, true, false]);
    });

    it.each([
      ['the features changed too', () => S().commit([point('p')])],
      ['the first sheet was added to an empty drawing, which undo cannot take back', () => drawingActions.addSheet()],
    ])('stays unsaved after the drawing undo when %s', (_what, change) => {
      S().markSaved('/p/a.korvel');
      change();
      drawingActions.ensureSheet();
      note('a')();
      h().undo();
      expect(S().dirty).toBe(true);
    });

    it('stays unsaved after a feature undo back to the saved list while the drawings changed', () => {
      drawingActions.ensureSheet();
      S().markSaved('/p/a.korvel');
      S().commit([point('p')]);
      note('a')();
      S().undo();
      expect(S().dirty).toBe(true);
      h().undo();
      expect(S().dirty).toBe(false);
    });

    it.each(['before', 'after'])('takes the drawings of an opened file as saved (read %s the part store)', (when) => {
      const read = () => share().open!({ drawings: [{ ...D().sheets[0], notes: [] }], projection: 'first' });
      const load = () => S().loadDocument({ ...S().documentData(), features: [] }, '/p/a.korvel');
      drawingActions.ensureSheet();
      note('old')();
      if (when === 'before') read();
      load();
      if (when === 'after') read();
      expect(dirtyAlong(note('b'), () => h().undo())).toEqual([true, false]);
    });
  });
});
