// The 3D view's colour table, read at draw time, and the theme palette that rewrites some of its entries.

/** Colours of the 3D view as 0xRRGGBB; the theme and the user's colours rewrite some entries. */
export const viewColors = {
  edge: 0x16161a,
  hover: 0xa497ff,
  select: 0x6e5bf4,
  sketch: 0x4fb3ff,
  sketchDone: 0xf2f2f4,
  construction: 0xff9f0a,
  region: 0x4fb3ff,
  grid: 0x26262b,
  gridMajor: 0x34343b,
  planeXY: 0x4fb3ff,
  planeXZ: 0x34c759,
  planeYZ: 0xff453a,
  work: 0xf5c542,
  measure: 0x34c759,
};

export type ColorKey = keyof typeof viewColors;

/** The user's own colours as "#rrggbb" texts. */
export interface UserColors {
  grid?: string;
  sketch?: string;
}

/** "#rrggbb" (or "rrggbb") as a number; null for anything else. */
export function parseHex(text: string | undefined | null): number | null {
  const m = /^#?([0-9a-f]{6})$/i.exec(text ?? '');
  return m ? parseInt(m[1], 16) : null;
}

/** A colour moved a fraction of the way to another, per channel. */
export function mixColor(c: number, to: number, k: number): number {
  let out = 0;
  for (const shift of [16, 8, 0]) {
    const a = (c >> shift) & 0xff;
    const b = (to >> shift) & 0xff;
    out |= Math.round(a + (b - a) * k) << shift;
  }
  return out;
}

/** The palette entries for a theme and the user's colours. */
export function palette(light: boolean, user: UserColors = {}): Partial<typeof viewColors> {
  const p: Partial<typeof viewColors> = light
    ? { grid: 0xd9dbe1, gridMajor: 0xc3c6ce, sketchDone: 0x23232b, edge: 0x1c1c22 }
    : { grid: 0x26262b, gridMajor: 0x34343b, sketchDone: 0xf2f2f4, edge: 0x16161a };
  p.sketch = 0x4fb3ff;
  p.region = 0x4fb3ff;
  const grid = parseHex(user.grid);
  if (grid != null) {
    p.grid = grid;
    p.gridMajor = mixColor(grid, light ? 0x000000 : 0xffffff, 0.22);
  }
  const sketch = parseHex(user.sketch);
  if (sketch != null) {
    p.sketch = sketch;
    p.region = sketch;
  }
  return p;
}

/** Edge colour of a visual style: light on dark and dark on light in the wireframe styles, else `viewColors.edge`. */
export function edgeColor(style: string, light: boolean): number {
  if (style === 'wireframe' || style === 'wireHidden' || style === 'wireVisible') return light ? 0x2a2a30 : 0xd0d0d6;
  return viewColors.edge;
}

/** "#rrggbb" of a colour number, for canvases and CSS. */
export const cssHex = (c: number): string => '#' + c.toString(16).padStart(6, '0');
