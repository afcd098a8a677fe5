// Counting the WebGL programs a page links: the contexts' linkProgram is wrapped in the page, so a test can ask
// how many programs were linked between two moments (a drag that compiles shaders links one or more a frame).
import type { Page } from 'playwright-core';

declare global {
  interface Window {
    __linkedPrograms?: number;
  }
}

/** Wraps linkProgram of both WebGL context kinds once per page; later calls change nothing. */
export async function countPrograms(page: Page): Promise<void> {
  await page.evaluate(() => {
    if (window.__linkedPrograms !== undefined) return;
    window.__linkedPrograms = 0;
    for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
      const link = proto.linkProgram;
      proto.linkProgram = function (this: WebGLRenderingContext, program: WebGLProgram) {
        window.__linkedPrograms!++;
        return link.call(this, program);
      };
    }
  });
}

/** The programs linked in the page since `countPrograms` was called. */
export const linkedPrograms = (page: Page): Promise<number> => page.evaluate(() => window.__linkedPrograms ?? 0);

/** Resolves after two display frames of the page (the 3D view draws what changed in the first). */
export const displayFrames = (page: Page): Promise<void> =>
  page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
