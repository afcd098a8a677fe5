// The written files opened by programs that are not ours: qpdf and poppler for PDF, ezdxf for DXF,
// librsvg for SVG (all from Debian, installed by scripts/setup.sh), and FreeCAD's DXF importer where
// FreeCAD is installed.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it, vi } from 'vitest';
import type { DrawingSheet } from '../../model/types';
import { dxfBytes, toDxf } from './dxf';
import { flatPatternDxf } from '../flat/pattern';
import { sheetSize } from './paper';
import { toPdf } from './pdf';
import type { Prim, VLine } from './prims';
import { buildSheet, DETACHED_COLOUR } from './sheet';
import { plateLines, plateSheet } from './sheetFixture';
import { toSvg } from './svg';
import { oneLine } from './text';

// Other programs start slowly on a loaded machine; their answers are what is checked, not their speed.
vi.setConfig({ testTimeout: 120_000 });

const dir = mkdtempSync(join(tmpdir(), 'korvel-drawing-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const run = (cmd: string, args: string[]) =>
  execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

// Debian's python3 (not one on PATH from elsewhere) has the python3-ezdxf package.
// One interpreter reads every file: starting Python with ezdxf takes seconds on a busy machine.
const EZDXF_READ = `
import json, sys, ezdxf
out = {}
for path in sys.argv[1:]:
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    msp = doc.modelspace()
    line_types = {}
    for e in msp.query("LINE"):
        line_types.setdefault(e.dxf.layer, set()).add(e.dxf.linetype if e.dxf.hasattr("linetype") else "BYLAYER")
    out[path] = {
        "errors": [str(e.message) for e in auditor.errors],
        "fixes": [str(e.message) for e in auditor.fixes],
        "defined": [t.dxf.name for t in doc.linetypes],
        "layerTypes": {l.dxf.name: l.dxf.linetype for l in doc.layers},
        "lineTypes": {k: sorted(v) for k, v in line_types.items()},
        "lines": len(msp.query("LINE")),
        "texts": [t.dxf.text for t in msp.query("TEXT")],
        "plain": [t.plain_text() for t in msp.query("TEXT")],
        "layers": sorted({e.dxf.layer for e in msp}),
    }
print(json.dumps(out))
`;

interface DxfRead {
  errors: string[];
  fixes: string[];
  defined: string[];
  layerTypes: Record<string, string>;
  lineTypes: Record<string, string[]>;
  lines: number;
  texts: string[];
  plain: string[];
  layers: string[];
}

/** The sheet's DXF file as it is saved: its text in the code page the file declares. */
function dxfFile(name: string, sheet: DrawingSheet, prims: Prim[]): string {
  const path = join(dir, `${name}.dxf`);
  writeFileSync(path, dxfBytes(toDxf(prims, sheetSize(sheet)[1])));
  return path;
}

const segmentCount = (prims: Prim[]) =>
  prims.reduce((n, p) => n + (p.t === 'pl' ? (p.closed && p.pts.length > 2 ? p.pts.length : p.pts.length - 1) : 0), 0);

const textsOf = (prims: Prim[]) => prims.flatMap((p) => (p.t === 'text' ? [oneLine(p.text)] : []));

const ASCII = /^[\x20-\x7e]*$/;

/**
 * A drawing's text as a DXF reader gives it back: Ø, ° and ± come back from their control codes; the middle dot,
 * the only other sign the sheets write, is its ASCII stand-in.
 */
const readBack = (text: string) => {
  expect(text).toMatch(/^[\x20-\x7eØ°±·]*$/);
  return text.replace(/·/g, '-');
};

function readDxf(paths: string[]): Record<string, DxfRead> {
  return JSON.parse(run('/usr/bin/python3', ['-c', EZDXF_READ, ...paths])) as Record<string, DxfRead>;
}

const SVG_TEXTS = `
import sys, xml.etree.ElementTree as ET
for t in ET.parse(sys.argv[1]).getroot().iter('{http://www.w3.org/2000/svg}text'):
    print(t.text or '')
`;

const TRICKY = `He said "5 < 6" & 'x > y'\nthen left`;
const TRICKY_ONE_LINE = `He said "5 < 6" & 'x > y' then left`;

interface Case {
  label: string;
  sheets: { sheet: DrawingSheet; lines: Record<string, VLine[]> }[];
  unit?: 'mm' | 'in';
}

function withTitle(title: string): DrawingSheet {
  const sheet = plateSheet();
  sheet.title = { ...sheet.title, title, company: `A & B <"Tools">` };
  sheet.dims = [
    ...sheet.dims,
    { id: 'dt', view: 'v1', a: [0, 50], b: [100, 50], kind: 'horizontal', offset: 12, text: TRICKY },
  ];
  return sheet;
}

const CASES: Case[] = [
  { label: 'a plate with its section, dimensions and notes', sheets: [{ sheet: plateSheet(), lines: plateLines() }] },
  { label: 'an inch drawing', sheets: [{ sheet: plateSheet(), lines: plateLines() }], unit: 'in' },
  { label: 'a sheet without views', sheets: [{ sheet: plateSheet({ views: [], dims: [], notes: [] }), lines: {} }] },
  {
    label: 'two sheets of different papers',
    sheets: [
      { sheet: plateSheet(), lines: plateLines() },
      { sheet: plateSheet({ id: 'sh2', name: 'Sheet:2', paper: 'A4', landscape: false }), lines: plateLines() },
    ],
  },
  {
    label: 'texts with quotes, ampersands, angle brackets and a line break',
    sheets: [{ sheet: withTitle(TRICKY), lines: plateLines() }],
  },
];

describe.each(CASES)('$label', ({ label, sheets, unit }) => {
  const name = label.replace(/\W+/g, '-');
  const pages = sheets.map(({ sheet, lines }) => ({ sheet, prims: buildSheet(sheet, lines, { unit }) }));

  it('writes a PDF that qpdf finds sound and poppler renders page by page', () => {
    const pdf = join(dir, `${name}.pdf`);
    writeFileSync(pdf, toPdf(pages));
    expect(run('qpdf', ['--check', pdf])).toContain('No syntax or stream encoding errors found');
    run('pdftoppm', ['-r', '20', '-png', pdf, join(dir, name)]);
    const rendered = readdirSync(dir).filter((f) => f.startsWith(`${name}-`) && f.endsWith('.png'));
    expect(rendered).toHaveLength(pages.length);
    const info = run('pdfinfo', ['-f', '1', '-l', String(pages.length), pdf]);
    const sizes = [...info.matchAll(/Page +\d+ size: +([\d.]+) x ([\d.]+) pts/g)].map((m) => [
      Number(m[1]),
      Number(m[2]),
    ]);
    expect(sizes).toHaveLength(pages.length);
    pages.forEach(({ sheet }, i) => {
      const [W, H] = sheetSize(sheet).map((v) => (v * 72) / 25.4);
      expect(sizes[i][0]).toBeCloseTo(W, 1);
      expect(sizes[i][1]).toBeCloseTo(H, 1);
    });
  });

  it('writes DXF that ezdxf reads, audits clean, with its line types defined and its texts as written', () => {
    const paths = pages.map(({ sheet, prims }, i) => dxfFile(`${name}-${i}`, sheet, prims));
    const reads = readDxf(paths);
    pages.forEach(({ prims }, i) => {
      const read = reads[paths[i]];
      expect(read.errors).toEqual([]);
      expect(read.fixes).toEqual([]);
      expect(read.lines).toBe(segmentCount(prims));
      expect(read.plain).toEqual(textsOf(prims).map(readBack));
      for (const t of read.texts) expect(t).toMatch(ASCII);
      // hidden lines dashed and the section's cut line dash-dotted, in every other program too
      const shows = (layer: string) => prims.some((p) => p.t === 'pl' && p.layer === layer);
      if (shows('HIDDEN')) expect([read.layerTypes.HIDDEN, read.lineTypes.HIDDEN]).toEqual(['HIDDEN', ['HIDDEN']]);
      if (shows('CUT')) expect([read.layerTypes.CUT, read.lineTypes.CUT]).toEqual(['CENTER', ['CENTER']]);
      if (shows('VISIBLE')) expect(read.lineTypes.VISIBLE).toEqual(['BYLAYER']);
      for (const types of Object.values(read.lineTypes))
        for (const t of types) if (t !== 'BYLAYER') expect(read.defined).toContain(t);
    });
  });

  it('writes SVG that librsvg renders', () => {
    pages.forEach(({ sheet, prims }, i) => {
      const path = join(dir, `${name}-${i}.svg`);
      writeFileSync(path, toSvg(sheet, prims, true));
      run('rsvg-convert', ['-z', '0.25', '-o', join(dir, `${name}-${i}.svg.png`), path]);
      expect(
        readFileSync(join(dir, `${name}-${i}.svg.png`))
          .subarray(1, 4)
          .toString(),
      ).toBe('PNG');
    });
  });
});

describe('a text with quotes, ampersands, angle brackets and a line break', () => {
  const sheet = withTitle(TRICKY);
  const prims = buildSheet(sheet, plateLines());

  it('reads back the same from the PDF, the DXF and the SVG', () => {
    const pdf = join(dir, 'tricky.pdf');
    writeFileSync(pdf, toPdf([{ sheet, prims }]));
    const extracted = run('pdftotext', ['-raw', pdf, '-']);
    expect(extracted).toContain(TRICKY_ONE_LINE);
    expect(extracted).toContain(`A & B <"Tools">`);

    const dxf = dxfFile('tricky', sheet, prims);
    const read = readDxf([dxf])[dxf];
    expect(read.plain.filter((t) => t === TRICKY_ONE_LINE)).toHaveLength(2); // title and dimension
    expect(read.plain).toContain(`A & B <"Tools">`);

    const svg = join(dir, 'tricky.svg');
    writeFileSync(svg, toSvg(sheet, prims, true));
    const svgTexts = run('/usr/bin/python3', ['-c', SVG_TEXTS, svg]).split('\n');
    expect(svgTexts.filter((t) => t === TRICKY_ONE_LINE)).toHaveLength(2);
    expect(svgTexts).toContain(`A & B <"Tools">`);
  });
});

// Mended: a dimension whose model geometry is gone went out black, as if the model still confirmed its value.
describe('a dimension detached from its model geometry', () => {
  const sheet = plateSheet();
  const plain = buildSheet(sheet, plateLines());
  const marked = buildSheet(sheet, plateLines(), { detached: new Set(['d3']) });

  /** The pixels of the PDF's page that poppler renders in the detached colour's red. */
  function redPixels(name: string, prims: Prim[]): number {
    const pdf = join(dir, `${name}.pdf`);
    writeFileSync(pdf, toPdf([{ sheet, prims }]));
    run('pdftoppm', ['-r', '40', '-singlefile', pdf, join(dir, name)]);
    const ppm = readFileSync(join(dir, `${name}.ppm`));
    // P6, width, height, 255, one whitespace byte, then the pixels
    const head = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.subarray(0, 40).toString('latin1'))!;
    const pixels = ppm.subarray(head[0].length);
    let n = 0;
    for (let i = 0; i + 2 < pixels.length; i += 3)
      if (pixels[i] > 170 && pixels[i + 1] < 140 && pixels[i + 2] < 140) n++;
    return n;
  }

  it('is red with its marker in the PDF as poppler renders and reads it, and the rest stays black', () => {
    expect(redPixels('detached', marked)).toBeGreaterThan(20);
    expect(redPixels('attached', plain)).toBe(0);
    const pdf = join(dir, 'detached.pdf');
    expect(run('qpdf', ['--check', pdf])).toContain('No syntax or stream encoding errors found');
    expect(run('pdftotext', ['-raw', pdf, '-'])).toMatch(/Ø20\s*!/);
  });

  it('is red with its marker as text in the DXF that ezdxf reads, and nothing else is', () => {
    const path = dxfFile('detached', sheet, marked);
    const read = JSON.parse(
      run('/usr/bin/python3', [
        '-c',
        'import json,sys,ezdxf\nd=ezdxf.readfile(sys.argv[1])\nm=d.modelspace()\n' +
          'print(json.dumps({"red":[(e.dxftype(),e.dxf.layer,e.plain_text() if e.dxftype()=="TEXT" else None)' +
          ' for e in m if e.dxf.color==1],"other":sorted({e.dxf.color for e in m if e.dxf.color!=1}),' +
          '"errors":len(d.audit().errors)}))',
        path,
      ]),
    ) as { red: [string, string, string | null][]; other: number[]; errors: number };
    expect(read.errors).toBe(0);
    expect(read.red.filter(([type]) => type === 'TEXT')).toEqual([
      ['TEXT', 'DIM', 'Ø20'],
      ['TEXT', 'DIM', '!'],
    ]);
    const segments = marked.filter((p) => p.alert && p.t === 'pl');
    expect(read.red.filter(([type]) => type === 'LINE')).toHaveLength(segmentCount(segments));
    expect(read.red.every(([, layer]) => layer === 'DIM')).toBe(true);
    expect(read.other).toEqual([256]); // every other entity by its layer
  });

  it('is red with its marker in the SVG, as its text elements read', () => {
    const path = join(dir, 'detached.svg');
    writeFileSync(path, toSvg(sheet, marked, true));
    const coloured = run('/usr/bin/python3', [
      '-c',
      "import sys, xml.etree.ElementTree as ET\nfor t in ET.parse(sys.argv[1]).getroot().iter('{http://www.w3.org/2000/svg}text'):\n" +
        "    print(t.get('fill'), t.text)",
      path,
    ])
      .split('\n')
      .filter((l) => l && !l.startsWith('#000 '));
    expect(coloured).toEqual([`${DETACHED_COLOUR} Ø20`, `${DETACHED_COLOUR} !`]);
  });
});

// FreeCAD's importer (Debian's freecad, where installed) reads every line, every layer and every text. FreeCAD
// 0.20 ignores the header's code page and does not turn AutoCAD's control codes back into signs: a text comes
// back exactly as the file writes it, which is plain ASCII.
const FREECAD_READ = `
import os, json, traceback
try:
    import FreeCAD, Import
    FreeCAD.ParamGet("User parameter:BaseApp/Preferences/Mod/Draft").SetBool("dxftext", True)
    doc = FreeCAD.newDocument("d")
    Import.readDXF(os.environ["DXF_IN"], doc.Name)
    texts = []
    for o in doc.Objects:
        if o.TypeId == "App::Annotation":
            try:
                texts.extend(o.LabelText)
            except Exception:
                texts.append(None)
    lines = sum(len(o.Shape.Edges) for o in doc.Objects if o.TypeId == "Part::Feature")
    out = {"lines": lines, "texts": texts}
except Exception:
    out = {"error": traceback.format_exc()}
open(os.environ["DXF_OUT"], "w").write(json.dumps(out))
`;

// ezdxf's recovering reader decodes the \\U+XXXX codes of texts, as AutoCAD does.
const EZDXF_RECOVER_TEXTS = `
import json, sys
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
print(json.dumps([t.plain_text() for t in doc.modelspace().query("TEXT")]))
`;

// Mended fault: characters the ASCII fallback had no stand-in for became "?", or lost the stroke that made their
// meaning: "GAP ≠ 0" read "GAP = 0". Each text now reads back from the file with the meaning it was typed with.
describe('drawing texts that DXF has no ASCII for', () => {
  const TABLE: [string, string][] = [
    ['GAP \u2260 0', 'GAP <> 0'],
    ['10\u00a0mm', '10 mm'],
    ['5\u2009mm and 3\u202fmm', '5 mm and 3 mm'],
    ['\u22120.1', '-0.1'],
    ['\u22058 and \u23008', 'Ø8 and Ø8'],
    ['Cafe\u0301', 'Café'.normalize('NFD').replace(/\u0301/, '')],
    ['a \u226e b', 'a \u226e b'],
    ['OK \u2713, \u03a9 and \u4e2d', 'OK \u2713, \u03a9 and \u4e2d'],
    ['C:\\U+0041 \u2713', 'C:\\U+0041 \u2713'],
  ];

  it('reads back through ezdxf with the meaning each was typed with', () => {
    const prims: Prim[] = TABLE.map(([text], i) => ({ t: 'text', x: 10, y: 10 + 10 * i, s: 3.5, text, layer: 'TEXT' }));
    const written = toDxf(prims, 297);
    for (const value of writtenTexts(written)) expect(value).toMatch(ASCII);
    const path = join(dir, 'stand-ins.dxf');
    writeFileSync(path, dxfBytes(written));
    const read = JSON.parse(run('/usr/bin/python3', ['-c', EZDXF_RECOVER_TEXTS, path])) as string[];
    expect(read).toEqual(TABLE.map(([, meant]) => meant));
  });
});

const FREECAD = '/usr/bin/freecadcmd';

interface FreeCadRead {
  lines: number;
  texts: (string | null)[];
  error?: string;
  /** What FreeCAD printed while it read the file. */
  log: string;
}

/** A DXF file as FreeCAD's importer reads it. */
function freecadRead(name: string, text: string): FreeCadRead {
  const script = join(dir, 'freecad-read.py');
  writeFileSync(script, FREECAD_READ);
  const input = join(dir, `${name}.dxf`);
  writeFileSync(input, dxfBytes(text));
  const out = join(dir, `${name}.json`);
  const log = execFileSync(FREECAD, [script], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, DXF_IN: input, DXF_OUT: out, HOME: dir },
  });
  return { ...(JSON.parse(readFileSync(out, 'utf8')) as Omit<FreeCadRead, 'log'>), log };
}

/** The values of a DXF file's TEXT entities, as written. */
const writtenTexts = (text: string) => {
  const rows = text.split('\n');
  return rows.flatMap((r, i) => (r === 'TEXT' && rows[i - 1] === '0' ? [rows[rows.indexOf('1', i) + 1]] : []));
};

describe.skipIf(!existsSync(FREECAD))("FreeCAD's DXF importer", () => {
  // Mended faults: z was written as the integer 0, and FreeCAD stopped at the first text (12 of 196 lines); the
  // layer records had no handle, so FreeCAD said "Failed to read layer" for each and lost their colours; texts in
  // the Windows code page came in as conversion errors wherever they held Ø, ° or ·.
  it('reads every line, layer and text of a drawing with hidden lines and a diameter, as written', () => {
    const sheet = plateSheet();
    const prims = buildSheet(sheet, plateLines());
    expect(prims.some((p) => p.layer === 'HIDDEN')).toBe(true);
    expect(textsOf(prims)).toContain('Ø20');
    const text = toDxf(prims, sheetSize(sheet)[1]);
    const read = freecadRead('freecad-plate', text);
    expect(read.error).toBeUndefined();
    expect(read.log).not.toMatch(/Failed to read layer|no layer name/);
    expect(read.lines).toBe(segmentCount(prims));
    expect(read.texts).toEqual(writtenTexts(text));
    expect(read.texts).toContain('%%c20');
    for (const t of read.texts) expect(t).toMatch(ASCII);
  });

  it('reads the flat pattern with its layers and its bend note as written', () => {
    const text = flatPatternDxf({
      outline: [
        [
          [0, 0],
          [120, 0],
          [120, 50],
          [0, 50],
          [0, 0],
        ],
      ],
      bends: [{ a: [60, 0], b: [60, 50], angle: 90, radius: 2, up: true }],
      thickness: 2,
    });
    const read = freecadRead('freecad-flat', text);
    expect(read.error).toBeUndefined();
    expect(read.log).not.toMatch(/Failed to read layer|no layer name/);
    expect(read.lines).toBe(5);
    expect(read.texts).toEqual(['UP 90%%d R2']);
  });
});
