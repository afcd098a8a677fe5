import { expect, it } from 'vitest';
import { drawOverlay, setOverlayFn } from './hooks';

it('calls the registered painter, and none once it is taken back', () => {
  let painted = 0;
  drawOverlay();
  setOverlayFn(() => painted++);
  drawOverlay();
  drawOverlay();
  setOverlayFn(null);
  drawOverlay();
  expect(painted).toBe(2);
});
