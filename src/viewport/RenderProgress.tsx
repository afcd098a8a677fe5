// The render environment's progress readout under the view: the studio's samples, read four times a second.
import { useEffect, useState } from 'react';
import { useStore } from '../model/store';
import type { StudioLike } from './Scene';
import { RENDER_POLL_MS, renderProgress } from './rules/renderProgress';

/** The studio whose samples are shown; null while none is running. */
export type StudioSource = () => Pick<StudioLike, 'samples' | 'fallback' | 'tracing' | 'preparing'> | null;

export function RenderProgress({ studio }: { studio: StudioSource }) {
  const on = useStore((s) => s.env === 'render');
  const raytrace = useStore((s) => s.render.raytrace);
  const max = useStore((s) => s.render.maxSamples);
  // null while no studio runs: the view then shows the realtime picture, whatever the settings say
  const [samples, setSamples] = useState<number | null>(null);
  const [fallback, setFallback] = useState<string | null>(null);
  // a studio that waits for Render Image shows its raster preview as a realtime one
  const [tracing, setTracing] = useState(true);
  const [preparing, setPreparing] = useState(false);
  useEffect(() => {
    if (!on) return;
    const read = () => {
      const s = studio();
      setSamples(s?.samples ?? null);
      setFallback(s?.fallback ?? null);
      setTracing(s?.tracing ?? true);
      setPreparing(s?.preparing ?? false);
    };
    read();
    const timer = setInterval(read, RENDER_POLL_MS);
    return () => clearInterval(timer);
  }, [on, studio]);
  if (!on) return null;
  const p = renderProgress(
    raytrace && samples != null && (tracing || !!fallback),
    samples ?? 0,
    max,
    fallback,
    preparing,
  );
  return (
    <div className="render-progress" role="status">
      <span className="render-progress-text">{p.text}</span>
      {p.percent != null ? (
        <span className="render-progress-bar">
          <span className="render-progress-fill" style={{ width: `${p.percent}%` }} />
        </span>
      ) : null}
      {p.count ? <span className="render-progress-count">{p.count}</span> : null}
    </div>
  );
}
