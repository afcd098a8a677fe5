// The form environment's line icons, which its registration adds to the icon set (the environment's own
// dome, which Smooth Display shares, is the form feature kind's).
import { addIcons } from '../components/ui/Icons';
import { box, circlePath, dot } from '../model/iconPaths';

const hexagon = (cx: number, cy: number, r: number) => {
  const p = Array.from({ length: 6 }, (_, i) => {
    const a = (Math.PI / 3) * i;
    return `${+(cx + r * Math.cos(a)).toFixed(2)} ${+(cy + r * Math.sin(a)).toFixed(2)}`;
  });
  return `M${p.join('L')}z`;
};

export const FORM_ICONS: Readonly<Record<string, string[]>> = {
  fBox: ['M7 4h10a3 3 0 0 1 3 3v10a3 3 0 0 1-3 3H7a3 3 0 0 1-3-3V7a3 3 0 0 1 3-3z', 'M4 9.5c5 2 11 2 16 0'],
  fPlane: ['M3 9c3-3 6 3 9 0s6-3 9 0', 'M3 17c3-3 6 3 9 0s6-3 9 0', 'M3 9v8M21 9v8'],
  fCylinder: ['M5 6.5a7 2.5 0 1 0 14 0a7 2.5 0 1 0-14 0', 'M5 6.5v11a7 2.5 0 0 0 14 0v-11'],
  fSphere: [circlePath(12, 12, 8.5), 'M12 3.5a4 8.5 0 0 0 0 17', 'M12 3.5a4 8.5 0 0 1 0 17'],
  fTorus: ['M2.5 12a9.5 5 0 1 0 19 0a9.5 5 0 1 0-19 0', 'M8 11.5c2.2 1.6 5.8 1.6 8 0', 'M9.2 12.4c1.6-1 4-1 5.6 0'],
  fQuadball: [
    circlePath(12, 12, 8.5),
    'M5.5 8.5c4 1.5 9 1.5 13 0',
    'M5.5 15.5c4-1.5 9-1.5 13 0',
    'M9 4c-1.5 5-1.5 11 0 16',
  ],
  fFace: [box(5, 5, 14, 14), dot(5, 5, 1.6), dot(19, 5, 1.6), dot(19, 19, 1.6), dot(5, 19, 1.6)],
  fEdit: ['M3 19c4-1 6-9 10-11', dot(13, 8, 1.6), 'M17 8h5M20 6l2 2-2 2', 'M13 3v-1M11 3.5l2-2 2 2'],
  fInsertEdge: [box(4, 6, 16, 12), 'M12 6v2M12 10.5v3M12 16v2'],
  fSubdivide: [box(4, 4, 16, 16), 'M12 4v16M4 12h16'],
  fBridge: ['M4 5l5 1.5M4 19l5-1.5', 'M20 5l-5 1.5M20 19l-5-1.5', 'M9 6.5h1.5M12.5 6.5H15M9 17.5h1.5M12.5 17.5H15'],
  fFillHole: [hexagon(12, 12, 9), `F:${hexagon(12, 12, 4.5)}`],
  fWeld: [dot(4, 12, 1.8), dot(20, 12, 1.8), 'M6.5 12h4M8.5 10l2 2-2 2', 'M17.5 12h-4M15.5 10l-2 2 2 2'],
  fCrease: ['M3 18l9-12 9 12', dot(12, 6, 1.3)],
  fUncrease: ['M3 18c3-4 5-11 9-11s6 7 9 11'],
  fFlatten: ['M3 17h18', 'M5 13c2-4 12-4 14 0', 'M12 5v4M10 7l2 2 2-2'],
  fSymmetry: ['M12 3v2M12 7v2M12 11v2M12 15v2M12 19v2', 'M9 5c-4 2-4 12 0 14', 'M15 5c4 2 4 12 0 14'],
  // the same pair mirrored across the other two planes, so the three mirror buttons tell apart
  fSymmetryY: ['M3 12h2M7 12h2M11 12h2M15 12h2M19 12h2', 'M5 9c2-4 12-4 14 0', 'M5 15c2 4 12 4 14 0'],
  fSymmetryZ: ['M4 20l2-2M8 16l2-2M12 12l2-2M16 8l2-2', 'M5 11c0-5 3-7 6-7', 'M13 20c3 0 6-2 6-7'],
  fNoSymmetry: ['M12 3v2M12 7v2M12 11v2M12 15v2M12 19v2', 'M5 5l14 14'],
  fDisplay: [
    'M4 4h2M9 4h2M13 4h2M18 4h2v2M20 9v2M20 13v2M20 18v2h-2M15 20h-2M11 20H9M6 20H4v-2M4 15v-2M4 11V9M4 6V4',
    circlePath(12, 12, 5),
  ],
  fFinish: ['M3 17c0-7 3.6-11 8-11 3 0 5.5 2 7 5.5', 'M3 17h9', 'M14 16.5l2.5 2.5 5-5.5'],
};

/** Adds the form's icons to the icon set; the answer takes them away again. */
export function registerFormIcons(): () => void {
  return addIcons(FORM_ICONS);
}
