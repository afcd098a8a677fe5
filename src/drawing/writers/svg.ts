// The sheet as SVG: on screen in the chosen paper colours, and black on white for printing and export, where only
// a warning keeps its colour.
import type { DrawingSheet } from '../../model/types';
import { sheetSize } from './paper';
import type { Layer, Prim } from './prims';
import { oneLine, xmlText } from './text';

export type PaperThemeId = 'white' | 'dark' | 'blueprint' | 'vellum' | 'grey';

export interface PaperTheme {
  id: PaperThemeId;
  name: string;
  bg: string;
  ink: string;
  hidden: string;
  dim: string;
  hatch: string;
  cut: string;
}

export const PAPER_THEMES: readonly PaperTheme[] = [
  {
    id: 'white',
    name: 'White paper',
    bg: '#ffffff',
    ink: '#111111',
    hidden: '#8a8a92',
    dim: '#1b6fc0',
    hatch: '#8e8e95',
    cut: '#c08b00',
  },
  {
    id: 'dark',
    name: 'Dark',
    bg: '#16161a',
    ink: '#e6e6ea',
    hidden: '#9a9aa4',
    dim: '#4fb3ff',
    hatch: '#8e8e95',
    cut: '#f5c542',
  },
  {
    id: 'blueprint',
    name: 'Blueprint',
    bg: '#123a6e',
    ink: '#eaf3ff',
    hidden: '#9dbbe0',
    dim: '#ffd166',
    hatch: '#7fa3d1',
    cut: '#ffb347',
  },
  {
    id: 'vellum',
    name: 'Drafting vellum',
    bg: '#f3ecd9',
    ink: '#2b2418',
    hidden: '#8f846d',
    dim: '#a0412d',
    hatch: '#a89a7c',
    cut: '#b07a00',
  },
  {
    id: 'grey',
    name: 'Grey',
    bg: '#3a3d44',
    ink: '#f2f2f4',
    hidden: '#b4b6bd',
    dim: '#7fd0ff',
    hatch: '#9a9ca3',
    cut: '#f5c542',
  },
];

/** "auto" follows the interface: white paper in the light theme, dark paper otherwise. */
export function paperLook(theme: PaperThemeId | 'auto', uiLight: boolean): PaperTheme {
  const id = theme === 'auto' ? (uiLight ? 'white' : 'dark') : theme;
  return PAPER_THEMES.find((t) => t.id === id) ?? PAPER_THEMES[0];
}

function lineColour(layer: Layer, look: PaperTheme): string {
  switch (layer) {
    case 'HIDDEN':
      return look.hidden;
    case 'DIM':
      return look.dim;
    case 'HATCH':
      return look.hatch;
    case 'CUT':
    case 'BEND':
      return look.cut;
    case 'VISIBLE':
    case 'TANGENT':
    case 'FRAME':
    case 'TITLE':
    case 'TEXT':
    case 'PARTS':
      return look.ink;
  }
}

const n3 = (v: number) => v.toFixed(3);
const n2 = (v: number) => v.toFixed(2);

/** The SVG document of a sheet's primitives, W x H millimetres. */
export function toSvg(
  sheet: Pick<DrawingSheet, 'paper' | 'landscape'>,
  prims: readonly Prim[],
  forPrint = false,
  theme: PaperThemeId | 'auto' = 'auto',
  uiLight = true,
): string {
  const [W, H] = sheetSize(sheet);
  const look = paperLook(theme, uiLight);
  const bg = forPrint ? '#ffffff' : look.bg;
  const parts = [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${W}mm" height="${H}mm" viewBox="0 0 ${W} ${H}">`,
    `<rect x="0" y="0" width="${W}" height="${H}" fill="${bg}"/>`,
  ];
  for (const p of prims) {
    if (p.t === 'pl') {
      const stroke = forPrint
        ? p.alert && p.color
          ? p.color
          : p.layer === 'TANGENT'
            ? '#777'
            : '#000'
        : (p.color ?? lineColour(p.layer, look));
      const fill = p.closed && p.layer === 'DIM' ? stroke : 'none';
      const dash = p.dash?.length ? ` stroke-dasharray="${p.dash.join(' ')}"` : '';
      const points = p.pts.map(([x, y]) => `${n3(x)},${n3(y)}`).join(' ');
      parts.push(
        `<${p.closed ? 'polygon' : 'polyline'} points="${points}" fill="${xmlText(fill)}" stroke="${xmlText(stroke)}"` +
          ` stroke-width="${p.w}"${dash} stroke-linecap="round" stroke-linejoin="round"/>`,
      );
    } else {
      const fill = forPrint
        ? p.alert && p.color
          ? p.color
          : '#000'
        : (p.color ?? (p.layer === 'DIM' ? look.dim : look.ink));
      parts.push(
        `<text x="${n2(p.x)}" y="${n2(p.y)}" font-size="${p.s}" font-family="Helvetica, Arial, sans-serif"` +
          `${p.bold ? ' font-weight="700"' : ''} text-anchor="${p.anchor ?? 'start'}" fill="${xmlText(fill)}">` +
          `${xmlText(oneLine(p.text))}</text>`,
      );
    }
  }
  parts.push('</svg>');
  return parts.join('\n');
}
