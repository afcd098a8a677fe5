import { describe, expect, it, vi } from 'vitest';
import { publishView } from '../../environments/registry';
import { drawOverlay } from '.';

describe('the overlay painter hook', () => {
  it('reaches the painter the viewport published, and nothing once it is taken back', () => {
    const redraw = vi.fn();
    const unpublish = publishView('assemblyOverlay', { redraw });
    drawOverlay();
    expect(redraw).toHaveBeenCalledTimes(1);
    unpublish();
    drawOverlay();
    expect(redraw).toHaveBeenCalledTimes(1);
  });
});
