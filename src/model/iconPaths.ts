// The pieces line-icon drawings are written with: SVG path texts on a 24 × 24 grid ("F:" marks a filled part).

/** A circle as a path, so every drawing is a list of paths. */
export const circlePath = (cx: number, cy: number, r: number) =>
  `M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0`;
export const dot = (cx: number, cy: number, r = 1.3) => `F:${circlePath(cx, cy, r)}`;
export const box = (x: number, y: number, w: number, h: number) => `M${x} ${y}h${w}v${h}h${-w}z`;

export const cube = ['M12 3l8 4.5v9L12 21l-8-4.5v-9z', 'M4 7.5l8 4.5 8-4.5', 'M12 12v9'];
