// The render environment's progress readout: what it says for the studio's sample count.

/** How often the readout reads the studio's sample count, in ms. */
export const RENDER_POLL_MS = 250;

export interface RenderProgress {
  text: string;
  /** The bar's fill in per cent; null without ray tracing. */
  percent: number | null;
  /** "samples / maximum"; null without ray tracing. */
  count: string | null;
}

/** The readout while the path tracer is made and its programs compile. */
export const PREPARING = 'Preparing the renderer…';

/**
 * The readout for a sample count: a realtime preview, the tracer being prepared, or the ray tracing's share of
 * its maximum. `fallback` is the studio's reason for showing a raster preview although ray tracing was asked for.
 */
export function renderProgress(
  raytrace: boolean,
  samples: number,
  max: number,
  fallback: string | null = null,
  preparing = false,
): RenderProgress {
  if (raytrace && fallback) return { text: fallback, percent: null, count: null };
  if (raytrace && preparing) return { text: PREPARING, percent: null, count: null };
  if (!raytrace) return { text: 'Realtime preview', percent: null, count: null };
  const n = Number.isFinite(samples) && samples > 0 ? Math.floor(samples) : 0;
  const m = Number.isFinite(max) && max > 0 ? Math.floor(max) : 0;
  // a maximum of nothing is reached at once
  const percent = m > 0 ? Math.min(100, (n / m) * 100) : 100;
  return {
    text: percent >= 100 ? 'Render complete' : 'Ray tracing…',
    percent,
    count: `${Math.min(n, m)} / ${m}`,
  };
}
