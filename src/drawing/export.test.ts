// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';

const saved: { command: string; path: string; data: string }[] = [];
let answer: string | null = '/tmp/out';
let kernel = true;
/** How long the model's one edge is drawn, and how often the views were projected. */
let edge = 10;
let projections = 0;
/** The host events the page listens to, and a host that sends one. */
const listeners = new Map<string, Set<() => void>>();
const hostSends = (event: string) => [...(listeners.get(event) ?? [])].forEach((h) => h());
vi.mock('../kernel/api', () => ({
  listen: (event: string, handler: () => void) => {
    const set = listeners.get(event) ?? new Set();
    listeners.set(event, set.add(handler));
    return () => set.delete(handler);
  },
  hasKernel: () => kernel,
  // an export's dialog, before its own questions (none here: the desktop dialog asks, no tab has the file)
  inDesktopWindow: () => true,
  fileIdentity: async (path: string) => path,
  bareSaveDialog: async (opts: { defaultPath?: string; filters?: { name: string; extensions: string[] }[] }) => {
    saved.push({ command: 'dialog', path: opts.defaultPath ?? '', data: JSON.stringify(opts.filters) });
    return answer;
  },
  saveText: async (path: string, data: string) => void saved.push({ command: 'save_text', path, data }),
  saveBase64: async (path: string, data: string) => void saved.push({ command: 'save_base64', path, data }),
}));
vi.mock('../kernel/rebuild', () => ({
  projectViews: async (_f: unknown, views: unknown[]) => {
    projections += views.length;
    return views.map(() => ({
      lines: [
        [
          0,
          [
            [0, 0],
            [edge, 0],
          ],
        ],
      ],
      error: null,
      names: [['k', 'bottom', 'A', 'B']],
    }));
  },
}));

const { blankSheet, drawingActions, useDrawing } = await import('./store');
const { DETACHED_COLOUR } = await import('./writers/sheet');
const { base64Of, exportDxfFile, exportPdfFile, exportSvgFile, PRINT_CLEANUP_MS, PRINT_DELAY_MS, printSheet } =
  await import('./export');

beforeEach(() => {
  saved.length = 0;
  answer = '/tmp/out';
  kernel = true;
  edge = 10;
  projections = 0;
  useStore.setState({ docName: 'Bracket', units: 'mm', result: null, message: null, features: [] });
  drawingActions.clear();
});

describe('file actions', () => {
  it('does nothing without a sheet and says so outside the desktop program', async () => {
    await exportPdfFile(drawingActions.files());
    expect(saved).toEqual([]);
    drawingActions.ensureSheet();
    kernel = false;
    await exportDxfFile(drawingActions.files());
    expect(saved).toEqual([]);
    expect(useStore.getState().message).toEqual({ text: 'Saving files needs the desktop app', level: 'error' });
  });

  it('offers the part number as the name, projects views without lines and saves every sheet as a page', async () => {
    drawingActions.ensureSheet();
    drawingActions.placeBase([100, 100]);
    drawingActions.addSheet();
    drawingActions.placeBase([100, 100]);
    useDrawing.setState({ lines: {} });
    await exportPdfFile(drawingActions.files());
    expect(saved[0]).toEqual({ command: 'dialog', path: 'Bracket.pdf', data: '[{"name":"PDF","extensions":["pdf"]}]' });
    expect(saved[1].command).toBe('save_base64');
    const pdf = Buffer.from(saved[1].data, 'base64').toString('latin1');
    expect(pdf.match(/\/Type \/Page /g)).toHaveLength(2);
    expect(Object.keys(useDrawing.getState().lines)).toHaveLength(2);
    expect(useStore.getState().message?.text).toBe('PDF saved (2 pages)');
  });

  it('writes a sheet projected for the export with its dimensions where that projection moved them', async () => {
    drawingActions.ensureSheet();
    const v = drawingActions.placeBase([100, 100])!;
    await new Promise((r) => setTimeout(r, 0));
    drawingActions.setScale(v, 1);
    // placed when the edge ran 8 long; the views now draw it 10 long
    const corner = (name: string) => ({ body: 'k', name, on: 'vertex' as const });
    drawingActions.addDim({
      view: v,
      a: [0, 0],
      b: [8, 0],
      kind: 'horizontal',
      offset: -10,
      aRef: corner('A'),
      bRef: corner('B'),
    });
    useDrawing.setState({ lines: {} });
    await exportPdfFile(drawingActions.files());
    const pdf = Buffer.from(saved[1].data, 'base64').toString('latin1');
    expect(pdf).toContain('(10) Tj');
    expect(pdf).not.toContain('(8) Tj');
  });

  // Mended: a sheet not shown since the model changed went out with the old model's views and dimension values.
  it('writes every sheet with the views and dimensions of the model as it is now, shown since or not', async () => {
    const corner = (name: string) => ({ body: 'k', name, on: 'vertex' as const });
    drawingActions.ensureSheet();
    drawingActions.placeBase([100, 100]);
    drawingActions.addSheet();
    const v = drawingActions.placeBase([100, 100])!;
    await new Promise((r) => setTimeout(r, 0));
    drawingActions.setScale(v, 1);
    drawingActions.addDim({
      view: v,
      a: [0, 0],
      b: [10, 0],
      kind: 'horizontal',
      offset: -10,
      aRef: corner('A'),
      bRef: corner('B'),
    });
    // the model edited, then the first sheet shown again: only its views are projected anew
    edge = 12;
    useStore.setState({ features: [] });
    drawingActions.setActive(0);
    await new Promise((r) => setTimeout(r, 0));
    projections = 0;
    await exportPdfFile(drawingActions.files());
    expect(projections).toBe(1);
    const pdf = Buffer.from(saved[1].data, 'base64').toString('latin1');
    expect(pdf).toContain('(12) Tj');
    expect(pdf).not.toContain('(10) Tj');
    // nothing changed since: nothing is projected again
    saved.length = 0;
    await exportPdfFile(drawingActions.files());
    expect(projections).toBe(1);
  });

  // Mended: a detached dimension went out black, at its last value, as if the model still confirmed it.
  it.each([
    [
      'PDF',
      exportPdfFile,
      (f: string) => f.includes('0.898 0.282 0.302 RG 0.898 0.282 0.302 rg\nBT /F2') && f.includes('(!) Tj'),
    ],
    ['DXF', exportDxfFile, (f: string) => /\nTEXT\n8\nDIM\n62\n1\n[^]*\n1\n!\n/.test(f)],
    [
      'SVG',
      exportSvgFile,
      (f: string) => f.includes(`fill="${DETACHED_COLOUR}">8<`) && f.includes(`fill="${DETACHED_COLOUR}">!<`),
    ],
  ] as const)(
    'writes a dimension its projection found detached to %s as the sheet shows it',
    async (_kind, run, shows) => {
      drawingActions.ensureSheet();
      const v = drawingActions.placeBase([100, 100])!;
      await new Promise((r) => setTimeout(r, 0));
      drawingActions.setScale(v, 1);
      // placed on a corner the model no longer has
      const corner = (name: string) => ({ body: 'k', name, on: 'vertex' as const });
      const d = drawingActions.addDim({
        view: v,
        a: [0, 0],
        b: [8, 0],
        kind: 'horizontal',
        offset: -10,
        aRef: corner('A'),
        bRef: corner('gone'),
      });
      useDrawing.setState({ lines: {} });
      await run(drawingActions.files());
      expect(useDrawing.getState().detached.has(d)).toBe(true);
      const file = Buffer.from(saved[1].data, saved[1].command === 'save_base64' ? 'base64' : 'utf8').toString(
        'latin1',
      );
      expect(shows(file)).toBe(true);
    },
  );

  // DXF goes as bytes: its texts are in the Windows code page its header declares, not UTF-8
  it.each([
    ['DXF', exportDxfFile, 'Bracket.dxf', 'save_base64', /^0\nSECTION\n[^]*\n1\n1 - A3\n/],
    ['SVG', exportSvgFile, 'Bracket.svg', 'save_text', /^<svg [^>]*>\n<rect [^>]*fill="#ffffff"/],
  ] as const)('saves the active sheet as %s', async (kind, run, name, command, start) => {
    drawingActions.ensureSheet();
    await run(drawingActions.files());
    expect(saved[0].path).toBe(name);
    expect(saved[1]).toMatchObject({ command, path: '/tmp/out' });
    const data = command === 'save_base64' ? Buffer.from(saved[1].data, 'base64').toString('latin1') : saved[1].data;
    expect(data).toMatch(start);
    expect(useStore.getState().message?.text).toBe(`${kind} saved`);
  });

  it('saves the sheets it is given, projecting through the given drawing, without reading the drawing store', async () => {
    const sheet = { ...blankSheet(1), title: { ...blankSheet(1).title, partNo: 'Given' } };
    const sheets = [blankSheet(0), sheet];
    const project = vi.fn(async () => ({ lines: {}, sheets, detached: new Set<string>() }));
    await exportSvgFile({
      sheets,
      active: 1,
      lines: {},
      detached: new Set(),
      unit: 'mm',
      projection: 'first',
      project,
    });
    expect(useDrawing.getState().sheets).toEqual([]);
    expect(project).toHaveBeenCalledWith([1]);
    expect(saved[0].path).toBe('Given.svg');
    expect(saved[1].data).toMatch(/^<svg /);
  });

  it('stops quietly when the save dialog is cancelled', async () => {
    drawingActions.ensureSheet();
    answer = null;
    await exportSvgFile(drawingActions.files());
    expect(saved.map((s) => s.command)).toEqual(['dialog']);
  });

  it('encodes large files in pieces to the same Base64 as in one go', () => {
    const bytes = new Uint8Array(100_000).map((_, i) => (i * 7919) % 256);
    expect(base64Of(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    expect(base64Of(new Uint8Array())).toBe('');
  });
});

describe('printing', () => {
  afterEach(() => vi.useRealTimers());

  it('prints a detached dimension as the sheet shows it, in its colour with its marker', () => {
    vi.useFakeTimers();
    drawingActions.ensureSheet();
    const v = drawingActions.placeBase([100, 100])!;
    const d = drawingActions.addDim({ view: v, a: [0, 0], b: [8, 0], kind: 'horizontal', offset: -10 });
    window.print = vi.fn();
    printSheet({ ...drawingActions.files(), detached: new Set([d]) });
    const printed = document.querySelector('#print-host')!.innerHTML;
    expect(printed).toContain(`fill="${DETACHED_COLOUR}">8<`);
    expect(printed).toContain(`fill="${DETACHED_COLOUR}">!<`);
    vi.runAllTimers();
  });

  it('shows only the sheet at its paper size while the print dialog is open, then takes everything away', () => {
    vi.useFakeTimers();
    drawingActions.ensureSheet();
    drawingActions.setSheet({ paper: 'A4', landscape: false });
    const print = vi.fn(() => {
      expect(document.querySelector('#print-host svg')?.getAttribute('width')).toBe('210mm');
      const css = document.getElementById('print-style')?.textContent;
      expect(css).toContain('@page { size: 210mm 297mm; margin: 0; }');
      // The sheet is not clipped to the window, so an engine that fits it to the paper sees its true width.
      expect(css).toMatch(/html, body \{[^}]*overflow: visible !important;/);
      expect(css).toContain(
        '#print-host { display: block !important; width: 210mm; height: calc(297mm - 1px); overflow: hidden; }',
      );
    });
    window.print = print;
    delete window.webkit;
    printSheet(drawingActions.files());
    expect(document.getElementById('print-host')).not.toBeNull();
    expect(print).not.toHaveBeenCalled();
    vi.advanceTimersByTime(PRINT_DELAY_MS);
    expect(print).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(PRINT_CLEANUP_MS - 1);
    expect(document.getElementById('print-host')).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.getElementById('print-host')).toBeNull();
    expect(document.getElementById('print-style')).toBeNull();
  });

  it('in the desktop host keeps the sheet until the host says the print is over, however long it takes', () => {
    vi.useFakeTimers();
    drawingActions.ensureSheet();
    drawingActions.setSheet({ paper: 'A4', landscape: false });
    window.print = vi.fn();
    const postMessage = vi.fn();
    window.webkit = { messageHandlers: { korvelPrint: { postMessage } } };
    try {
      printSheet(drawingActions.files());
      vi.advanceTimersByTime(PRINT_DELAY_MS);
      expect(window.print).toHaveBeenCalledTimes(1);
      expect(postMessage).toHaveBeenCalledWith('A4 210 297');
      // The web view draws the pages after the print call returned: a busy machine takes seconds.
      vi.advanceTimersByTime(60_000);
      expect(document.querySelector('#print-host svg')).not.toBeNull();
      expect(document.getElementById('print-style')).not.toBeNull();
      hostSends('print-finished');
      expect(document.getElementById('print-host')).toBeNull();
      expect(document.getElementById('print-style')).toBeNull();
      expect(listeners.get('print-finished')?.size ?? 0).toBe(0);

      // A second print started before the first is over: the first's end leaves the second's sheet alone.
      printSheet(drawingActions.files());
      vi.advanceTimersByTime(PRINT_DELAY_MS);
      printSheet(drawingActions.files());
      const second = document.getElementById('print-host');
      vi.advanceTimersByTime(PRINT_DELAY_MS);
      hostSends('print-finished');
      expect(second).not.toBeNull();
      expect(document.getElementById('print-host')).toBe(second);
      expect(document.getElementById('print-style')).not.toBeNull();
      hostSends('print-finished');
      expect(document.getElementById('print-host')).toBeNull();
      expect(document.getElementById('print-style')).toBeNull();
      expect(listeners.get('print-finished')?.size ?? 0).toBe(0);
    } finally {
      delete window.webkit;
    }
  });
});
