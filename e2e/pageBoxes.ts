// Helpers of the browser tests that measure what a user sees: element boxes in client pixels, and how two
// boxes lie to each other.
import type { Page } from 'playwright-core';

export type Box = { left: number; top: number; right: number; bottom: number; width: number; height: number };

/** The box of the first element the selector finds, or null. */
export const boxOf = (p: Page, sel: string): Promise<Box | null> =>
  p.evaluate((s) => {
    const el = document.querySelector(s);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  }, sel);

/** The boxes of every element the selector finds. */
export const boxesOf = (p: Page, sel: string): Promise<Box[]> =>
  p.evaluate(
    (s) =>
      [...document.querySelectorAll(s)].map((el) => {
        const r = el.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
      }),
    sel,
  );

/** The area two boxes share. */
export const overlap = (a: Box, b: Box) =>
  Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) *
  Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));

/** Whether a lies inside b, within half a pixel. */
export const inside = (a: Box, b: Box) =>
  a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;

/** Whether a point lies inside a box. */
export const holds = (b: Box, x: number, y: number) => x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
