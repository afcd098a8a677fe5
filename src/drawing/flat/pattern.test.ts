// The flat pattern's DXF text, read back by ezdxf, its bounds and bend notes, and the panel's drawing sizes.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it, vi } from 'vitest';
import type { FlatPattern } from '../../kernel/bundle';
import { bendNote, flatBounds, flatDrawing, flatPatternDxf, NOTE_MIN_PX, noteSize } from './pattern';
import { dxfBytes } from '../writers/dxf';

vi.setConfig({ testTimeout: 120_000 });

// A 100 x 50 face with a 90° flange of 20 (R 2, t 2, k 0.44) laid flat: face, bend zone and leg end to end.
const BA = (0.44 * 2 + 2) * (Math.PI / 2);
const DEVELOPED = 100 + BA + 20;
const faceAndFlange = (x: number, y: number): FlatPattern => ({
  outline: [
    [
      [x, y],
      [x + DEVELOPED, y],
      [x + DEVELOPED, y + 50],
      [x, y + 50],
      [x, y],
    ],
  ],
  bends: [{ a: [x + 100 + BA / 2, y], b: [x + 100 + BA / 2, y + 50], angle: 90, radius: 2, up: true }],
  thickness: 2,
});

const pairs = (text: string): [string, string][] => {
  const lines = text.split('\n');
  const out: [string, string][] = [];
  for (let i = 0; i + 1 < lines.length; i += 2) out.push([lines[i], lines[i + 1]]);
  return out;
};

describe('flatPatternDxf', () => {
  // The tables replace the bare references to layers and a line type that no table defined (ezdxf's audit
  // had to add them); each layer record opens with a handle, and the note's degree sign is the control code.
  it('writes one LINE per outline segment and a dash-dotted bend line with its note, from the lower-left corner', () => {
    const flat: FlatPattern = {
      outline: [
        [
          [10, -50],
          [110, -50],
          [110, 0],
        ],
      ],
      bends: [{ a: [60, -50], b: [60, 0], angle: 89.6, radius: 2, up: false }],
      thickness: 2,
    };
    const line = (layer: string, colour: number, extra: (string | number)[], a: string[], b: string[]) => [
      '0',
      'LINE',
      '8',
      layer,
      '62',
      String(colour),
      ...extra.map(String),
      '10',
      a[0],
      '20',
      a[1],
      '30',
      '0.0',
      '11',
      b[0],
      '21',
      b[1],
      '31',
      '0.0',
    ];
    const expected = [
      ...['0', 'SECTION', '2', 'HEADER', '9', '$INSUNITS', '70', '4'],
      ...['9', '$ACADVER', '1', 'AC1009', '9', '$DWGCODEPAGE', '3', 'ANSI_1252', '0', 'ENDSEC'],
      // the line types used (the bends' dash-dot) and the layers
      ...['0', 'SECTION', '2', 'TABLES', '0', 'TABLE', '2', 'LTYPE', '70', '2'],
      ...['0', 'LTYPE', '2', 'CONTINUOUS', '70', '0', '3', 'Solid line', '72', '65', '73', '0', '40', '0.0000'],
      ...['0', 'LTYPE', '2', 'DASHDOT', '70', '0', '3', 'Dash dot __ . __ . __', '72', '65', '73', '4'],
      ...['40', '10.0000', '49', '6.0000', '49', '-1.5000', '49', '1.0000', '49', '-1.5000', '0', 'ENDTAB'],
      ...['0', 'TABLE', '2', 'LAYER', '70', '3'],
      ...['0', 'LAYER', '5', '100', '2', 'OUTLINE', '70', '0', '62', '7', '6', 'CONTINUOUS'],
      ...['0', 'LAYER', '5', '101', '2', 'BEND', '70', '0', '62', '1', '6', 'DASHDOT'],
      ...['0', 'LAYER', '5', '102', '2', 'BEND_NOTES', '70', '0', '62', '1', '6', 'CONTINUOUS'],
      ...['0', 'ENDTAB', '0', 'ENDSEC', '0', 'SECTION', '2', 'ENTITIES'],
      ...line('OUTLINE', 7, [], ['0.0000', '0.0000'], ['100.0000', '0.0000']),
      ...line('OUTLINE', 7, [], ['100.0000', '0.0000'], ['100.0000', '50.0000']),
      ...line('BEND', 1, [6, 'DASHDOT'], ['50.0000', '0.0000'], ['50.0000', '50.0000']),
      '0',
      'TEXT',
      '8',
      'BEND_NOTES',
      '10',
      '50.0000',
      '20',
      '26.0000',
      '30',
      '0.0',
      '40',
      '2.5',
      '1',
      'DOWN 90%%d R2',
      '0',
      'ENDSEC',
      '0',
      'EOF',
    ];
    expect(flatPatternDxf(flat).split('\n')).toEqual(expected);
    expect(flatPatternDxf(flat).endsWith('\n')).toBe(false);
  });

  it('never writes an infinite or undefined number, with an empty outline or points that are not finite', () => {
    const texts = [
      flatPatternDxf({ outline: [], bends: [{ a: [0, 0], b: [0, 50], angle: 90, radius: 2, up: true }], thickness: 2 }),
      flatPatternDxf({
        outline: [
          [
            [0, 0],
            [NaN, 5],
            [10, 0],
          ],
          [
            [0, 0],
            [10, Infinity],
          ],
        ],
        bends: [{ a: [NaN, 0], b: [0, 5], angle: 90, radius: 1, up: true }],
        thickness: 2,
      }),
    ];
    for (const text of texts) expect(text).not.toMatch(/NaN|Infinity/);
    expect(pairs(texts[0]).filter(([c, v]) => c === '8' && v === 'BEND')).toHaveLength(1);
    expect(pairs(texts[1]).filter(([c, v]) => c === '0' && v === 'LINE')).toHaveLength(0);
  });

  it.each([
    [{ up: true, angle: 89.6, radius: 2 }, 'UP 90° R2'],
    [{ up: false, angle: 90, radius: 0.5 }, 'DOWN 90° R0.5'],
    [{ up: true, angle: 135.2, radius: 1.25 }, 'UP 135° R1.25'],
  ])('notes a bend %j as %s', (bend, note) => {
    expect(bendNote(bend)).toBe(note);
  });
});

describe('read back by ezdxf', () => {
  const python = '/usr/bin/python3';
  const hasEzdxf =
    existsSync(python) &&
    (() => {
      try {
        execFileSync(python, ['-c', 'import ezdxf'], { stdio: 'ignore' });
        return true;
      } catch {
        return false;
      }
    })();
  if (!hasEzdxf)
    console.warn('python3-ezdxf is not installed (scripts/setup.sh installs it): the DXF read-back is skipped');
  const dir = mkdtempSync(join(tmpdir(), 'korvel-flat-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));
  const READ = `
import json, math, sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
msp = doc.modelspace()
outline = [e for e in msp.query("LINE") if e.dxf.layer == "OUTLINE"]
bends = [e for e in msp.query("LINE") if e.dxf.layer == "BEND"]
print(json.dumps({
    "errors": [str(e.message) for e in auditor.errors],
    "fixes": [str(e.message) for e in auditor.fixes],
    "lineTypes": [e.dxf.linetype for e in bends],
    "units": doc.header.get("$INSUNITS"),
    "length": sum(math.dist(e.dxf.start, e.dxf.end) for e in outline),
    "xs": [min(min(e.dxf.start[0], e.dxf.end[0]) for e in outline), max(max(e.dxf.start[0], e.dxf.end[0]) for e in outline)],
    "bends": [[list(e.dxf.start), list(e.dxf.end)] for e in bends],
    "notes": [t.plain_text() for t in msp.query("TEXT")],
}))
`;

  it.skipIf(!hasEzdxf)('audits clean, in millimetres, with the outline as long as the developed part', () => {
    const path = join(dir, 'face-flange.dxf');
    writeFileSync(path, dxfBytes(flatPatternDxf(faceAndFlange(-30, 12))));
    const read = JSON.parse(execFileSync(python, ['-c', READ, path], { encoding: 'utf8' })) as {
      errors: string[];
      fixes: string[];
      lineTypes: string[];
      units: number;
      length: number;
      xs: [number, number];
      bends: [number[], number[]][];
      notes: string[];
    };
    expect(read.errors).toEqual([]);
    expect(read.fixes).toEqual([]);
    expect(read.lineTypes).toEqual(['DASHDOT']);
    expect(read.units).toBe(4);
    expect(read.length).toBeCloseTo(2 * (DEVELOPED + 50), 3);
    expect(read.xs[0]).toBe(0);
    expect(read.xs[1]).toBeCloseTo(DEVELOPED, 4);
    expect(read.bends).toHaveLength(1);
    expect(read.bends[0][0][0]).toBeCloseTo(100 + BA / 2, 4);
    expect(read.notes).toEqual(['UP 90° R2']);
  });
});

describe('flatBounds and flatDrawing', () => {
  it('bounds the outline only and gives the panel its view box with y up', () => {
    const flat = faceAndFlange(0, 0);
    flat.bends[0].a = [500, 500];
    const b = flatBounds(flat)!;
    expect([b.x0, b.y0, b.x1, b.y1]).toEqual([0, 0, DEVELOPED, 50]);
    const d = flatDrawing(flat)!;
    const p = 0.08 * DEVELOPED;
    expect(d.viewBox.split(' ').map(Number)).toEqual([-p, -50 - p, DEVELOPED + 2 * p, 50 + 2 * p]);
    expect(d.outlineWidth).toBeCloseTo(0.003 * DEVELOPED, 12);
    expect(d.dash).toBe(`${0.02 * DEVELOPED} ${0.008 * DEVELOPED}`);
    expect(d.bends[0].note).toBe('UP 90° R2');
  });

  // Mended fault: the notes were 3 % of the pattern's size whatever the panel's, about 5 px high at 100 %
  it.each([
    // pattern size in mm, panel's drawing in px, note height on screen in px
    ['a square plate in a low panel (4.9 px before)', [200, 200], [1200, 190], NOTE_MIN_PX],
    ['a wide sheet in a small panel', [600, 400], [400, 200], NOTE_MIN_PX],
    ['a small part in a large panel keeps its share', [40, 40], [900, 600], 0.03 * 40 * (600 / (40 * 1.16))],
  ] as const)('%s: bend notes %f px high on screen', (_what, [w, h], [pw, ph], px) => {
    const flat: FlatPattern = {
      outline: [
        [
          [0, 0],
          [w, 0],
          [w, h],
          [0, h],
          [0, 0],
        ],
      ],
      bends: [{ a: [w / 2, 0], b: [w / 2, h], angle: 90, radius: 2, up: true }],
      thickness: 2,
    };
    const d = flatDrawing(flat)!;
    expect([d.width, d.height]).toEqual([w + 0.16 * Math.max(w, h), h + 0.16 * Math.max(w, h)]);
    const size = noteSize(d, { width: pw, height: ph });
    // the view box is fitted whole: the drawing's scale is the smaller of its two
    const pixelsPerMm = Math.min(pw / d.width, ph / d.height);
    expect(size * pixelsPerMm).toBeCloseTo(px, 9);
    expect(size).toBeGreaterThanOrEqual(d.textSize);
    // before it is laid out, the notes keep their share of the pattern
    expect(noteSize(d, null)).toBe(d.textSize);
  });

  it('has nothing to draw without an outline point, never an infinite box', () => {
    const flat: FlatPattern = {
      outline: [[]],
      bends: [{ a: [0, 0], b: [1, 1], angle: 90, radius: 2, up: true }],
      thickness: 2,
    };
    expect(flatBounds(flat)).toBeNull();
    expect(flatDrawing(flat)).toBeNull();
  });
});
