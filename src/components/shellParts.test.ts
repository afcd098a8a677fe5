// Theme choice, icon set, drawing-area colours, new-design units, the undo buttons' history, the status pill and the view guard.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { colorChange, defaultColor, resetColors, SHORTCUTS } from './Dialogs';
import { activeHistory } from './history';
import { statusPill } from './statusPill';
import { useEnvironments } from '../environments/registry';
import { drawingEnvironment } from '../drawing/environment';

const envs = () => useEnvironments.getState().envs;
import { addIcons, hasIcon, iconPaths } from './ui/Icons';
import { ICON_NAMES } from './ui/iconArt';
import { NEW_UNITS_KEY, storedNewUnits } from './NewDesignDialog';
import { resolveTheme } from './ui/theme';
import { noteViewError, viewErrorText } from './ViewGuard';
import { withShellEnvironments } from './environmentFixture';

withShellEnvironments();

const S = () => useStore.getState();
beforeEach(resetStore);
afterEach(() => vi.unstubAllGlobals());

describe('theme', () => {
  it.each([
    ['dark', false, 'dark'],
    ['dark', true, 'dark'],
    ['light', false, 'light'],
    ['system', true, 'light'],
    ['system', false, 'dark'],
  ] as const)('%s with a light system preference %s is %s', (option, light, want) => {
    expect(resolveTheme(option, light)).toBe(want);
  });
});

// the names every button and tree row may ask for
const SET =
  'sketch, line, rect, rectCenter, circle, arc, point, dimension, extrude, revolve, loft, fillet, chamfer, hole, shell, mirror, ' +
  'patternRect, patternCirc, import, export, new, open, save, undo, redo, eye, eyeOff, trash, check, x, home, fit, cube, plane, ' +
  'body, warning, construction, sheet, drawing, mesh, flip, help, fix, more, chevron, select, pan, zoom, orbit, plus, minus, ' +
  'lookAt, workPlane, axis, workPoint, ucs, measure, render, studio, appearance, material, lighting, file, first, prev, next, ' +
  'last, sweep, pipe, coil, rib, emboss, derive, draft, thread, split, combine, thicken, deleteFace, direct, convert, slot, ' +
  'spline, ellipse, sketchFillet, text, project, move, copy, rotate, trim, extend, scale, stretch, offset, collinear, ' +
  'concentric, symmetric, smooth, centerline, centerPoint, driven, arcCenter, shadedEdges, shaded, wireframe, ortho, ' +
  'perspective, grid, options, props, analysis, cog, image, exit, flange, contour, hem, smCut, flat, projected, print, ' +
  'refresh, repair, decimate, smoothMesh, fillHoles, skPatternRect, skPatternCirc, skMirror, patternSketch, smLoft, ' +
  'coincident, parallel, perpendicular, horizontal, vertical, tangent, equal, midpoint, autoConstrain, sun, moon, drive, ' +
  'showConstraints, component, newComponent, insertPart, joint, asBuilt, ground, link, bom, interference, play, jRigid, ' +
  'jRevolute, jSlider, jCylindrical, jPinSlot, jPlanar, jBall';

describe('icons', () => {
  it('has a drawing for every name of the set and three dots for an unknown one', () => {
    const missing = SET.split(/,\s*/).filter((n) => !hasIcon(n));
    expect(missing).toEqual([]);
    expect(ICON_NAMES).toEqual(expect.arrayContaining(SET.split(/,\s*/)));
    expect(iconPaths('no-such-icon')).toBe(iconPaths('more'));
    expect(iconPaths('more')).toHaveLength(3);
  });

  it('plain sketch pattern icons share the first outlines; the 3D ones are distinct', () => {
    expect(iconPaths('skPatternRect')).not.toEqual(iconPaths('patternRect'));
    expect(iconPaths('skMirror')).not.toEqual(iconPaths('mirror'));
  });

  it('addIcons adds and replaces drawings', () => {
    addIcons({ cageEdit: ['M1 1h22'] });
    expect(iconPaths('cageEdit')).toEqual(['M1 1h22']);
  });
});

describe('drawing-area colours', () => {
  it.each([
    ['setting the top colour', undefined, 'bgTop', '#ff0000', 'theme', { bgTop: '#ff0000' }, 'custom'],
    ['clearing the last background colour', { bgTop: '#ff0000' }, 'bgTop', undefined, 'custom', undefined, 'theme'],
    [
      'clearing one of two',
      { bgTop: '#ff0000', bgBottom: '#00ff00' },
      'bgTop',
      undefined,
      'custom',
      { bgBottom: '#00ff00' },
      'custom',
    ],
    [
      'the grid colour leaves the background alone',
      undefined,
      'grid',
      '#123456',
      'photoBooth',
      { grid: '#123456' },
      'photoBooth',
    ],
    ['an empty text is no colour', { grid: '#123456' }, 'sketch', '', 'theme', { grid: '#123456' }, 'theme'],
  ] as const)('%s', (_n, colors, key, value, bg, wantColors, wantBg) => {
    const out = colorChange(colors ? { ...colors } : undefined, key, value, bg);
    expect(out).toEqual({ colors: wantColors, background: wantBg });
  });

  it('"Reset all" drops every colour and returns a custom background to the theme', () => {
    expect(resetColors('custom')).toEqual({ colors: undefined, background: 'theme' });
    expect(resetColors('darkSky')).toEqual({ colors: undefined, background: 'darkSky' });
  });

  it('pickers show the theme colour when none is set; the bottom follows a set top', () => {
    expect(defaultColor('bgTop', 'dark', undefined)).toBe('#1c1c22');
    expect(defaultColor('bgBottom', 'light', undefined)).toBe('#e6e8eb');
    expect(defaultColor('bgBottom', 'dark', { bgTop: '#abcdef' })).toBe('#abcdef');
    expect(defaultColor('grid', 'light', undefined)).toBe('#d9dbe1');
  });

  it('clearing both background colours in the store switches the view back to the theme', () => {
    const set = (c: ReturnType<typeof colorChange>) => {
      S().setOptions({ colors: c.colors });
      S().setView({ background: c.background });
    };
    set(colorChange(S().options.colors, 'bgTop', '#111111', S().view.background));
    set(colorChange(S().options.colors, 'bgBottom', '#222222', S().view.background));
    expect(S().view.background).toBe('custom');
    set(colorChange(S().options.colors, 'bgTop', undefined, S().view.background));
    set(colorChange(S().options.colors, 'bgBottom', undefined, S().view.background));
    expect(S().view.background).toBe('theme');
    expect(JSON.parse(JSON.stringify(S().options))).not.toHaveProperty('colors');
  });
});

describe('new-design units', () => {
  it.each([
    ['in', 'in'],
    ['mm', 'mm'],
    ['inch', 'mm'],
    [null, 'mm'],
  ])('a stored %s starts the dialog in %s', (stored, want) => {
    const data = new Map<string, string>();
    if (stored != null) data.set(NEW_UNITS_KEY, stored);
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => data.get(k) ?? null,
      setItem: (k: string, v: string) => data.set(k, v),
    });
    expect(storedNewUnits()).toBe(want);
  });
});

describe('undo buttons', () => {
  it('follow the drawing history in the drawing environment, whatever the part holds', () => {
    S().commit([]);
    const drawing = {
      undo: vi.fn(),
      redo: vi.fn(),
      canUndo: () => false,
      canRedo: () => true,
    };
    expect(activeHistory(S(), envs()).canUndo).toBe(true);
    S().setEnv('drawing');
    const h = activeHistory(S(), { ...envs(), drawing: drawingEnvironment({ history: drawing }) });
    expect([h.canUndo, h.canRedo]).toEqual([false, true]);
    h.redo();
    expect(drawing.redo).toHaveBeenCalledOnce();
  });

  it('count the sketch history in a sketch and the 3D sketch draft history while one runs', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    expect(activeHistory(S(), envs()).canUndo).toBe(false);
    S().cancelSketch();
    S().startCommand('sketch3d');
    expect(activeHistory(S(), envs()).canUndo).toBe(false);
    S().updateDraft({ points: [[0, 0, 0]] } as never);
    expect(activeHistory(S(), envs()).canUndo).toBe(true);
  });
});

describe('status pill', () => {
  it.each([
    [false, false, 'model', 'Preview mode · kernel offline', 'warning'],
    [true, true, 'sketch', 'Rebuilding…', 'busy'],
    [true, false, 'sketch', 'Sketching', 'info'],
    [true, false, 'model', 'Kernel ready · OpenCASCADE', 'ok'],
  ] as const)('kernel %s, rebuilding %s, %s mode: %s', (kernel, rebuilding, mode, text, level) => {
    expect(statusPill(kernel, { rebuilding, mode })).toEqual({ text, level });
  });

  // The pill stayed green, "Kernel ready", while the page's host was gone.
  it.each([
    ['gone', false, 'Host stopped · documents kept in this page'],
    ['gone', true, 'Host stopped · documents kept in this page'],
    ['newToken', false, 'Host restarted · paste its address'],
  ] as const)('the host %s (rebuilding %s): %s', (link, rebuilding, text) => {
    expect(statusPill(true, { rebuilding, mode: 'model' }, link)).toEqual({ text, level: 'warning' });
  });
});

describe('view guard', () => {
  it('one error only reloads; a second within 5 s also drops the command and sketch', () => {
    const first = noteViewError([], 1000);
    expect(first.reset).toBe(false);
    expect(noteViewError(first.times, 5999).reset).toBe(true);
    expect(noteViewError(first.times, 6000).reset).toBe(false);
  });

  it('names the error in at most 80 characters', () => {
    expect(viewErrorText(new Error('x'.repeat(100)))).toBe(
      `The 3D view hit an error and was reloaded (${'x'.repeat(80)})`,
    );
  });
});

describe('shortcut table', () => {
  it('has its 17 rows, with the Linux key note', () => {
    expect(SHORTCUTS).toHaveLength(17);
    expect(SHORTCUTS.find(([w]) => w === 'Undo / Redo')![1]).toBe('⌘Z / ⇧⌘Z (Ctrl on Linux)');
  });
});
