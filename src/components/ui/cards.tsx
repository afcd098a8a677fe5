// The cards the side panels are built from: a titled card with an optional close button, and a stat tile.
import type { ReactNode } from 'react';

export type Tone = 'ok' | 'bad' | 'info';

export function Stat({ label, value, sub, tone }: { label: string; value: ReactNode; sub?: string; tone?: Tone }) {
  return (
    <div className={tone ? `stat ${tone}` : 'stat'}>
      <div className="stat-label">{label}</div>
      <div className="stat-value">{value}</div>
      {sub ? <div className="stat-sub">{sub}</div> : null}
    </div>
  );
}

export function Card({
  title,
  right,
  onClose,
  children,
}: {
  title: string;
  right?: ReactNode;
  onClose?: () => void;
  children: ReactNode;
}) {
  return (
    <section className="panel-card">
      <div className="card-title">
        <span>{title}</span>
        {right != null ? <span className="card-right">{right}</span> : null}
        {onClose ? (
          <button type="button" className="chip" title="Close" aria-label="Close" onClick={onClose}>
            ×
          </button>
        ) : null}
      </div>
      {children}
    </section>
  );
}
