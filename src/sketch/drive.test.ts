import { describe, expect, it } from 'vitest';
import { cardDriveFields, driveValue, framesSince, readDrive, type DriveRange } from './drive';
import type { SkConstraint } from './types';

const angle: SkConstraint = { id: 'a', kind: 'angle', refs: ['l'], value: 30 };
const length: SkConstraint = { id: 'd', kind: 'distance', refs: ['l'], value: 20 };

describe('drive fields', () => {
  it.each([
    { where: 'editor' as const, steps: 1, repeat: 1, start: 12, end: 0 },
    { where: 'card' as const, steps: 60, repeat: 1, start: 0, end: 0 },
  ])('the $where reads unreadable fields as its defaults', ({ where, steps, repeat, start, end }) => {
    const r = readDrive(length, { start: 'd0 + 2', end: '??', steps: 'x', repeat: '' }, 'mm', where, { d0: 10 });
    expect(r).toEqual({ start, end, steps, repeat, back: false });
  });

  it('rounds counts and reads lengths in the document unit', () => {
    expect(readDrive(length, { start: '1', end: '2.5', steps: '2.6', repeat: '0' }, 'in', 'card')).toEqual({
      start: 25.4,
      end: 63.5,
      steps: 3,
      repeat: 1,
      back: false,
    });
  });

  it('defaults of the card: a full turn for an angle, 10 mm or a round inch value for a length', () => {
    expect(cardDriveFields(angle, 30, 'mm')).toEqual({ start: '30', end: '390', steps: '120', repeat: '2' });
    expect(cardDriveFields(length, 20, 'mm').end).toBe('30');
    expect(cardDriveFields(length, 25.4, 'in').end).toBe('1.375');
  });
});

describe('drive stepping', () => {
  const r: DriveRange = { start: 0, end: 100, steps: 4, repeat: 2, back: false };
  it.each([
    [0.25, 25, 25],
    [1, 0, 0],
    [1.5, 50, 50],
    [2, 100, 100],
  ])('at t = %f the editor shows %f and the card %f', (t, editor, card) => {
    expect(driveValue(t, r, 'editor')).toBe(editor);
    expect(driveValue(t, r, 'card')).toBe(card);
  });

  it('there and back: the way back after the end, the start at the very end', () => {
    const b = { ...r, back: true };
    expect([0.5, 1, 1.5, 2, 3.25, 4].map((t) => driveValue(t, b, 'editor'))).toEqual([50, 100, 50, 0, 75, 0]);
  });

  it.each([
    [null, 1],
    [16.7, 1],
    [5, 1],
    [33.4, 2],
    [100, 6],
  ])('a frame %s ms after the last makes %i steps', (dt, k) => {
    expect(framesSince(dt)).toBe(k);
  });
});
