// The manipulator's picking and drags against a plain orthographic view: no WebGL.
import { describe, expect, it } from 'vitest';
import { add, scale } from '../../lib/vec3';
import { dragXf, MANIP_PX, pickHandle, type ManipFrame } from './geom';
import { orthoView } from './testView';
import type { Handle } from './xf';

const WORLD: ManipFrame = { at: [0, 0, 0], axes: [[1, 0, 0], [0, 1, 0], [0, 0, 1]] }; // prettier-ignore
const top = orthoView([0, 0, 1]);
const U = MANIP_PX;
const r = 0.66 * U;

describe('pickHandle', () => {
  it.each<[string, number, number, Handle | null]>([
    ['the centre', 405, 296, 's'],
    ['the x scale box', 400 + 0.5 * U, 306, 'sx'],
    ['the y scale box', 400, 300 - 0.5 * U, 'sy'],
    ['the xy square', 400 + 0.29 * U, 300 - 0.29 * U, 'pxy'],
    ['the x arrow near its tip', 400 + U, 305, 'tx'],
    ['the y arrow near its base', 396, 300 - 0.2 * U, 'ty'],
    ['the z ring', 400 + r * Math.SQRT1_2, 300 - r * Math.SQRT1_2 + 5, 'rz'],
    ['the x ring seen edge-on', 400, 300 + 0.6 * U, 'rx'],
    ['the y ring seen edge-on', 400 - 0.6 * U, 300, 'ry'],
    ['nothing', 700, 50, null],
    ['beside the x arrow, inside the ring', 400 + 0.4 * U, 320, null],
  ])('finds %s', (_, x, y, h) => {
    expect(pickHandle(top, WORLD, x, y)).toBe(h);
  });

  it('never grabs an arrow that points at the viewer, and reaches it from an oblique view', () => {
    // looking straight down z, the z arrow is a point at the centre: only the centre box is there
    expect(pickHandle(top, WORLD, 402, 300)).toBe('s');
    const iso = orthoView([1, 1, 1], 0.5);
    const tip = iso.toScreen([0, 0, 0.9 * U * 0.5]);
    expect(pickHandle(iso, WORLD, tip.x + 3, tip.y)).toBe('tz');
  });

  it('follows turned axes', () => {
    const c = Math.SQRT1_2;
    const turned: ManipFrame = { at: [10, 20, 0], axes: [[c, c, 0], [-c, c, 0], [0, 0, 1]] }; // prettier-ignore
    const p = top.toScreen(add(turned.at, scale(turned.axes[0], 0.9 * U)));
    expect(pickHandle(top, turned, p.x, p.y)).toBe('tx');
  });
});

describe('dragXf', () => {
  const arrow = { x: 400 + 0.9 * U, y: 300 };
  it.each<[string, Handle, { x: number; y: number }, { x: number; y: number }, boolean, number, unknown]>([
    ['a move snaps to 0.1 mm', 'tx', arrow, { x: arrow.x + 37, y: 290 }, false, 0.013, { kind: 't', d: [0.5, 0, 0] }],
    [
      'a move snaps to 0.01 mm with Shift',
      'tx',
      arrow,
      { x: arrow.x + 37, y: 290 },
      true,
      0.013,
      { kind: 't', d: [0.48, 0, 0] },
    ],
    [
      'a plane move snaps each component',
      'pxy',
      { x: 430, y: 270 },
      { x: 440.04, y: 264.94 },
      false,
      1,
      { kind: 't', d: [10, 5.1, 0] },
    ],
    [
      'a plane seen edge-on does not move',
      'pyz',
      { x: 430, y: 270 },
      { x: 480, y: 200 },
      false,
      1,
      { kind: 't', d: [0, 0, 0] },
    ],
    [
      'a turn snaps to whole degrees',
      'rz',
      { x: 500, y: 300 },
      { x: 400 + 100 * Math.cos(0.7862), y: 300 - 100 * Math.sin(0.7862) },
      false,
      1,
      45,
    ],
    [
      'a turn snaps to 0.1 degree with Shift',
      'rz',
      { x: 500, y: 300 },
      { x: 400 + 100 * Math.cos(0.7862), y: 300 - 100 * Math.sin(0.7862) },
      true,
      1,
      45.0,
    ],
    ['a ring seen edge-on turns with sideways motion', 'rx', { x: 400, y: 380 }, { x: 500, y: 390 }, false, 1, 45],
    [
      'the centre box grabbed at the centre scales by travel',
      's',
      { x: 400, y: 300 },
      { x: 550, y: 300 },
      false,
      1,
      { kind: 's', f: [2, 2, 2] },
    ],
    [
      'the centre box never scales below 0.01',
      's',
      { x: 400, y: 300 },
      { x: 400, y: 600 },
      false,
      1,
      { kind: 's', f: [0.01, 0.01, 0.01] },
    ],
    [
      'the centre box grabbed away scales by distance',
      's',
      { x: 500, y: 300 },
      { x: 400, y: 150 },
      false,
      1,
      { kind: 's', f: [1.5, 1.5, 1.5] },
    ],
    [
      'a scale box scales its axis',
      'sy',
      { x: 400, y: 300 - 0.5 * U },
      { x: 420, y: 300 - 0.75 * U },
      false,
      1,
      { kind: 's', f: [1, 1.5, 1] },
    ],
    [
      'a scale box snaps to 0.001 with Shift',
      'sx',
      { x: 400 + 60, y: 300 },
      { x: 400 + 70, y: 300 },
      true,
      1,
      { kind: 's', f: [1.167, 1, 1] },
    ],
    [
      'a scale box dragged past the centre stops at 0.01',
      'sx',
      { x: 460, y: 300 },
      { x: 300, y: 300 },
      false,
      1,
      { kind: 's', f: [0.01, 1, 1] },
    ],
    [
      'a scale box pressed at the centre keeps 1',
      'sz',
      { x: 400, y: 300 },
      { x: 480, y: 300 },
      false,
      1,
      { kind: 's', f: [1, 1, 1] },
    ],
  ])('%s', (_, h, start, cur, fine, wpp, want) => {
    const xf = dragXf(orthoView([0, 0, 1], wpp), WORLD, h, start, cur, fine);
    if (typeof want === 'number') {
      expect(xf.kind).toBe('r');
      if (xf.kind === 'r') expect((xf.angle * 180) / Math.PI).toBeCloseTo(want, 9);
    } else expect(xf).toEqual(want);
  });

  it('keeps a tenth of a degree with Shift where whole degrees round it away', () => {
    const cur = { x: 400 + 100 * Math.cos(0.2), y: 300 - 100 * Math.sin(0.2) };
    const deg = (fine: boolean) => {
      const xf = dragXf(top, WORLD, 'rz', { x: 500, y: 300 }, cur, fine);
      return xf.kind === 'r' ? (xf.angle * 180) / Math.PI : NaN;
    };
    expect([deg(false), deg(true)].map((d) => +d.toFixed(9))).toEqual([11, 11.5]);
  });
});
