// The written files opened by programs that are not ours: qpdf and poppler for PDF, ezdxf for DXF,
// librsvg for SVG (all from Debian, installed by scripts/setup.sh).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it, vi } from 'vitest';
import type { DrawingSheet } from '../../model/types';
import { toDxf } from './dxf';
import { sheetSize } from './paper';
import { toPdf } from './pdf';
import type { VLine } from './prims';
import { buildSheet } from './sheet';
import { plateLines, plateSheet } from './sheetFixture';
import { toSvg } from './svg';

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
    out[path] = {
        "errors": [str(e.message) for e in auditor.errors],
        "lines": len(msp.query("LINE")),
        "texts": [t.dxf.text for t in msp.query("TEXT")],
        "layers": sorted({e.dxf.layer for e in msp}),
    }
print(json.dumps(out))
`;

interface DxfRead {
  errors: string[];
  lines: number;
  texts: string[];
  layers: string[];
}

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

  it('writes DXF that ezdxf reads and audits without errors', () => {
    const paths = pages.map(({ sheet, prims }, i) => {
      const path = join(dir, `${name}-${i}.dxf`);
      writeFileSync(path, toDxf(prims, sheetSize(sheet)[1]));
      return path;
    });
    const reads = readDxf(paths);
    pages.forEach(({ prims }, i) => {
      const read = reads[paths[i]];
      expect(read.errors).toEqual([]);
      const closedSegments = (p: (typeof prims)[number]) =>
        p.t === 'pl' ? (p.closed && p.pts.length > 2 ? p.pts.length : p.pts.length - 1) : 0;
      expect(read.lines).toBe(prims.reduce((n, p) => n + closedSegments(p), 0));
      expect(read.texts).toHaveLength(prims.filter((p) => p.t === 'text').length);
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

    const dxf = join(dir, 'tricky.dxf');
    writeFileSync(dxf, toDxf(prims, sheetSize(sheet)[1]));
    const read = readDxf([dxf])[dxf];
    expect(read.texts.filter((t) => t === TRICKY_ONE_LINE)).toHaveLength(2); // title and dimension
    expect(read.texts).toContain(`A & B <"Tools">`);

    const svg = join(dir, 'tricky.svg');
    writeFileSync(svg, toSvg(sheet, prims, true));
    const svgTexts = run('/usr/bin/python3', ['-c', SVG_TEXTS, svg]).split('\n');
    expect(svgTexts.filter((t) => t === TRICKY_ONE_LINE)).toHaveLength(2);
    expect(svgTexts).toContain(`A & B <"Tools">`);
  });
});
