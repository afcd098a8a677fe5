// Takes the view's canvas out of the page's picture while the graphics work on a piece drawn into it ahead of
// use (the first frame's programs, the studio's stage), with a still of its last frame in its place.
//
// The page hands a drawn canvas on to the screen only once the graphics have done everything asked of them
// before (in software GL it reads the pixels back), so a canvas in the picture holds the page for as long as
// the piece takes; a canvas out of it is not handed on at all.

/**
 * Hides the canvas; with `redraw`, first draws a frame and leaves a copy of it where the canvas was. Returns
 * what puts the canvas back.
 */
export function offPicture(canvas: HTMLCanvasElement, redraw: (() => void) | null): () => void {
  let still: HTMLCanvasElement | null = null;
  if (redraw) {
    redraw();
    still = canvas.ownerDocument.createElement('canvas');
    still.width = canvas.width;
    still.height = canvas.height;
    still.style.cssText = canvas.style.cssText;
    still.getContext('2d')?.drawImage(canvas, 0, 0);
    canvas.before(still);
  }
  const display = canvas.style.display;
  canvas.style.display = 'none';
  let back = false;
  return () => {
    if (back) return;
    back = true;
    canvas.style.display = display;
    still?.remove();
  };
}
