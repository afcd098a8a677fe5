import { describe, expect, it } from 'vitest';
import type { LenUnit, V3 } from '../../model/types';
import { arrowTip, gizmoTip, planeOffsetText, sketchPointTip } from './tips';

describe('pointer tip texts', () => {
  it.each<[number, LenUnit, boolean, string]>([
    [5, 'mm', false, '5 mm'],
    [5, 'mm', true, '5.0 mm'],
    [5.5, 'mm', false, '5.5 mm'],
    [-0.5, 'mm', false, '-0.5 mm'],
    [0, 'mm', false, '0 mm'],
    [25.4, 'in', false, '1.000 in'],
    [1.5875, 'in', true, '0.063 in'],
  ])('a plane offset of %s mm (%s, Shift %s) reads %s', (v, unit, fine, text) => {
    expect(planeOffsetText(v, unit, fine)).toBe(text);
  });

  it.each<[string, number, LenUnit, string]>([
    ['Distance', 12, 'mm', 'Distance 12 mm'],
    ['Distance', 12.345, 'mm', 'Distance 12.35 mm'],
    ['Depth', 0.1, 'mm', 'Depth 0.1 mm'],
    ['Thickness', 50.8, 'in', 'Thickness 2.000 in'],
  ])('a value arrow: %s %s %s', (label, v, unit, text) => {
    expect(arrowTip(label, v, unit)).toBe(text);
  });

  it.each<[V3, number, LenUnit, string]>([
    [[10, 0, -2.25], 5, 'mm', '(10.0, 0.0, -2.3) mm  Δ 5.0 mm'],
    [[-0.01, 1, 2], 0, 'mm', '(0.0, 1.0, 2.0) mm  Δ 0.0 mm'],
    [[25.4, 0, 12.7], 25.4, 'in', '(1.000, 0.000, 0.500) in  Δ 1.000 in'],
  ])('a gizmo at %j moved %s', (p, moved, unit, text) => {
    expect(gizmoTip(p, moved, unit)).toBe(text);
  });

  it.each<[V3, V3 | null, LenUnit, string]>([
    [[3, 4, 0], null, 'mm', '(3.0, 4.0, 0.0) mm'],
    [[3, 4, 0], [0, 0, 0], 'mm', '5.0 mm'],
    [[0, 0, 50.8], [0, 0, 0], 'in', '2.0 in'],
  ])('the next 3D sketch point %j after %j', (p, last, unit, text) => {
    expect(sketchPointTip(p, last, unit)).toBe(text);
  });
});
