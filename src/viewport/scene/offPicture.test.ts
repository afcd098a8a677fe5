// @vitest-environment jsdom
// The view's canvas out of the page's picture while a piece drawn into it is under way, and back after.
import { describe, expect, it, vi } from 'vitest';
import { offPicture } from './offPicture';

function view() {
  const host = document.createElement('div');
  const canvas = document.createElement('canvas');
  canvas.width = 30;
  canvas.height = 20;
  canvas.style.display = 'block';
  canvas.style.width = '100%';
  host.appendChild(canvas);
  // jsdom draws nothing; the still's copy is watched instead
  const drawImage = vi.fn();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage } as never);
  return { host, canvas, drawImage };
}

describe('a canvas out of the picture', () => {
  it('before the first frame: hidden, nothing in its place, shown again as it was', () => {
    const { host, canvas, drawImage } = view();
    const back = offPicture(canvas, null);
    expect([canvas.style.display, host.children.length, drawImage.mock.calls.length]).toEqual(['none', 1, 0]);
    back();
    expect([canvas.style.display, host.children.length]).toEqual(['block', 1]);
  });

  it('after it: a frame drawn now and copied into a still in its place, which goes when the canvas is back', () => {
    const { host, canvas, drawImage } = view();
    const order: string[] = [];
    drawImage.mockImplementation(() => order.push('copied'));
    const back = offPicture(canvas, () => order.push('drawn'));
    const still = host.children[0] as HTMLCanvasElement;
    expect(order).toEqual(['drawn', 'copied']);
    expect(drawImage).toHaveBeenCalledWith(canvas, 0, 0);
    expect([still.width, still.height, still.style.width, still.style.display]).toEqual([30, 20, '100%', 'block']);
    expect([host.children[1], canvas.style.display]).toEqual([canvas, 'none']);
    back();
    back();
    expect([host.children.length, host.children[0], canvas.style.display]).toEqual([1, canvas, 'block']);
  });
});
