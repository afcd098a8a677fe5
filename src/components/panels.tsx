// The panels of the right column when no command dialog is open: the part's properties (or the open
// sketch's state), the measurement, the appearance browser, the render studio settings and the analysis
// overlay's settings.
import { useState } from 'react';
import { useStore, type MeasurePoint, type RenderSettings } from '../model/store';
import { APPEARANCES, appearance, bodyLook, swatchCss } from '../model/appearances';
import { MATERIALS, materialChoiceLabel } from '../model/materials';
import { fmtArea, fmtLenFixed, fmtVolume, fixed } from '../model/units';
import type { LenUnit } from '../model/types';
import type { BodyInfo } from '../kernel/bundle';
import { dot, sub } from '../lib/vec3';
import { commandOf } from '../environments/registry';
import { ActionButton, Choice, Group, Hint, NumField, Seg, Toggle } from './ui/controls';
import { Card, Stat } from './ui/cards';

/** A mass in grams as the Physical card shows it. */
export function massText(grams: number, unit: LenUnit): string {
  if (unit === 'in') return `${fixed(grams / 453.59237, 3)} lb`;
  return grams >= 1000 ? `${fixed(grams / 1000, 3)} kg` : `${fixed(grams, 1)} g`;
}

/** The extents of the box around every body, "–" without bodies. */
export function sizeText(bodies: BodyInfo[], unit: LenUnit): string {
  if (bodies.length === 0) return '–';
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (const b of bodies) {
    for (let k = 0; k < 3; k++) {
      lo[k] = Math.min(lo[k], b.bbox[k]);
      hi[k] = Math.max(hi[k], b.bbox[k + 3]);
    }
  }
  const one = (mm: number) =>
    unit === 'in' ? String(Math.round((mm / 25.4) * 1000) / 1000) : String(Math.round(mm * 100) / 100);
  return [0, 1, 2].map((k) => one(hi[k] - lo[k])).join('×');
}

function SketchCard() {
  const sketch = useStore((s) => s.sketch);
  const dof = useStore((s) => s.dof);
  const solveOk = useStore((s) => s.solveOk);
  const unit = useStore((s) => s.units);
  const status = !solveOk ? (
    <Stat label="Status" value="Conflict" sub="over-constrained" tone="bad" />
  ) : dof === 0 ? (
    <Stat label="Status" value="Fully" sub="constrained" tone="ok" />
  ) : (
    <Stat label="Status" value={`${dof} DOF`} sub="free to move" tone="info" />
  );
  const examples = unit === 'in' ? ['3/8', '1 1/4', '12 mm'] : ['1/4 in', '2"'];
  return (
    <>
      <Card title="Sketch">
        <div className="stats">
          <Stat label="Entities" value={sketch?.entities.length ?? 0} />
          <Stat label="Constraints" value={sketch?.constraints.length ?? 0} />
          {status}
        </div>
      </Card>
      <Card title="Tips">
        <ul className="tips">
          <li>Blue geometry can still move; white is fully defined.</li>
          <li>Dimension: click a line, then empty space, for its length. Click two points for a distance.</li>
          <li>
            While drawing, just type a size (<kbd>Tab</kbd> = next box, <kbd>Enter</kbd> = place). Typed values become
            dimensions.
          </li>
          <li>
            Values accept math: <code>40/2+5</code> and units:{' '}
            {examples.map((x, i) => (
              <span key={x}>
                {i > 0 ? ', ' : ''}
                <code>{x}</code>
              </span>
            ))}
          </li>
          <li>Drawing near an existing point snaps and connects automatically.</li>
          <li>
            {/* Construction has no key of its own in the tool table (X is Trim) */}
            Use <b>Construction</b> for revolve axes and helper lines.
          </li>
        </ul>
      </Card>
    </>
  );
}

function PhysicalCard() {
  const bodies = useStore((s) => s.result?.bodies) ?? [];
  const unit = useStore((s) => s.units);
  const material = useStore((s) => s.material);
  const selection = useStore((s) => s.selection);
  const entry = MATERIALS.find((m) => m.name === material) ?? MATERIALS[0];
  const volume = bodies.reduce((a, b) => a + b.volume, 0);
  const area = bodies.reduce((a, b) => a + b.area, 0);
  const [vol, volUnit] = fmtVolume(volume, unit);
  const [ar, arUnit] = fmtArea(area, unit);
  return (
    <Card title="Physical" right={`${bodies.length} ${bodies.length === 1 ? 'body' : 'bodies'}`}>
      <Choice
        label="Material"
        value={entry.name}
        options={MATERIALS.map((m) => [m.name, materialChoiceLabel(m)] as const)}
        onChange={(name) => useStore.getState().setMaterial(name)}
      />
      <div className="stats">
        <Stat label="Mass" value={massText((volume / 1000) * entry.density, unit)} />
        <Stat label="Volume" value={vol} sub={volUnit} />
        <Stat label="Area" value={ar} sub={arUnit} />
        <Stat label="Size" value={sizeText(bodies, unit)} sub={`${unit} (X×Y×Z)`} />
      </div>
      {selection.length > 0 ? (
        <Group label="Selection">
          {selection.map((s, i) => (
            <div key={i} className="row">
              <span>{s.kind}</span>
              <span className="value">
                {s.kind === 'region' ? `profile ${(s.index ?? 0) + 1}` : s.kind === 'edge' ? '' : (s.label ?? '')}
              </span>
            </div>
          ))}
          <Hint>Selected faces/edges are used by the next command (e.g. Start 2D Sketch on a face).</Hint>
        </Group>
      ) : null}
    </Card>
  );
}

export function PropertiesPanel() {
  const sketching = useStore((s) => s.mode === 'sketch' && s.sketch != null);
  return sketching ? <SketchCard /> : <PhysicalCard />;
}

/** The read-outs of a measured pair: face distance or angle, point distance and the deltas. */
export function measureTiles(
  a: MeasurePoint,
  b: MeasurePoint,
): { label: string; mm?: number; deg?: number; ok?: boolean }[] {
  const d = sub(b.p, a.p);
  const out: { label: string; mm?: number; deg?: number; ok?: boolean }[] = [];
  let faceDistance = false;
  if (a.normal && b.normal) {
    const na = a.normal;
    const nb = b.normal;
    const la = Math.hypot(...na);
    const c = dot(na, nb) / (la * Math.hypot(...nb));
    if (Math.abs(c) > 1 - 1e-6) {
      out.push({ label: 'Face distance', mm: Math.abs(dot(d, na)) / la, ok: true });
      faceDistance = true;
    } else {
      const deg = (Math.acos(Math.min(1, Math.max(-1, Math.abs(c)))) * 180) / Math.PI;
      out.push({ label: 'Face angle', deg, ok: true });
    }
  }
  out.push(
    faceDistance
      ? { label: 'Point distance', mm: Math.hypot(...d) }
      : { label: 'Distance', mm: Math.hypot(...d), ok: true },
  );
  out.push({ label: 'ΔX', mm: d[0] }, { label: 'ΔY', mm: d[1] }, { label: 'ΔZ', mm: d[2] });
  return out;
}

export function MeasurePanel() {
  const pts = useStore((s) => s.measure?.pts) ?? [];
  const unit = useStore((s) => s.units);
  const len = (mm: number) => fmtLenFixed(mm, 3, unit);
  return (
    <Card title="Measure" right={`${pts.length}/2 points`}>
      {pts.map((p, i) => (
        <div key={i} className="row">
          <span>{i === 0 ? 'A' : 'B'}</span>
          <span className="value">{p.p.map(len).join(', ')}</span>
          <span className="value">{p.normal ? `face (${p.label})` : p.label}</span>
        </div>
      ))}
      {pts.length === 2 ? (
        <div className="stats">
          {measureTiles(pts[0], pts[1]).map((t) => (
            <Stat
              key={t.label}
              label={t.label}
              value={t.deg != null ? `${fixed(t.deg, 2)}°` : len(t.mm!)}
              sub={t.deg != null ? undefined : unit}
              tone={t.ok ? 'ok' : undefined}
            />
          ))}
        </div>
      ) : null}
      <Hint>Points snap to edge midpoints or the clicked face position.</Hint>
      <ActionButton label="Done" onClick={() => useStore.getState().endMeasure()} />
    </Card>
  );
}

export function RenderStudioPanel() {
  const r = useStore((s) => s.render);
  const set = (patch: Partial<RenderSettings>) => useStore.getState().setRender(patch);
  return (
    <Card title="Render Studio" right="path traced">
      <Group label="Lighting style">
        <Seg
          value={r.lighting}
          options={[
            ['studio', 'Studio'],
            ['soft', 'Soft'],
            ['dark', 'Dark'],
            ['sky', 'Outdoor'],
          ]}
          onChange={(lighting) => set({ lighting })}
        />
      </Group>
      <Group label="Mode">
        <Seg
          value={r.raytrace}
          options={[
            [true, 'Ray traced'],
            [false, 'Realtime'],
          ]}
          onChange={(raytrace) => set({ raytrace })}
        />
      </Group>
      <Group label="Quality (samples)">
        <Seg
          value={r.maxSamples}
          options={[
            [100, 'Draft'],
            [400, 'Good'],
            [1500, 'High'],
            [4000, 'Final'],
          ]}
          onChange={(maxSamples) => set({ maxSamples })}
        />
      </Group>
      <Group label="Resolution">
        <Seg
          value={r.scale}
          options={[
            [0.5, '½'],
            [1, '1×'],
            [2, '2×'],
          ]}
          onChange={(scale) => set({ scale })}
        />
      </Group>
      <Toggle label="Ground plane & shadows" value={r.ground} onChange={(ground) => set({ ground })} />
      <div className="buttons-row">
        <ActionButton label="Finish" onClick={() => useStore.getState().setEnv('model')} />
        <ActionButton label="Save Image" onClick={() => saveImage()} />
      </div>
    </Card>
  );
}

function saveImage(): void {
  const run = commandOf('file.saveImage');
  if (run) run();
  else useStore.getState().toast('Save Image is not available in this version yet');
}

const ANALYSIS_TITLE = {
  zebra: 'Zebra Analysis',
  draft: 'Draft Analysis',
  curvature: 'Curvature Analysis',
  section: 'Section Analysis',
} as const;

const ANALYSIS_HINT = {
  zebra: 'Smooth stripes across edges = tangent / curvature-continuous surfaces.',
  draft: 'Pull direction +Y. Green/blue: enough draft · yellow: less than min · red: vertical walls.',
  curvature: 'Blue = flat, red = tight curvature.',
  section: 'Slices the model at the center along X; move the cut with the offset.',
} as const;

export function AnalysisPanel() {
  const analysis = useStore((s) => s.analysis);
  const offset = useStore((s) => s.sectionOffset);
  if (!analysis) return null;
  const set = (sectionOffset: number) => useStore.getState().setSectionOffset(sectionOffset);
  return (
    <Card title={ANALYSIS_TITLE[analysis]} onClose={() => useStore.getState().setAnalysis(null)}>
      {analysis === 'section' ? <NumField label="Cut offset (X)" value={offset} onChange={set} /> : null}
      {analysis === 'draft' ? (
        <NumField label="Min draft" unit="°" min={0.1} value={offset === 0 ? 1 : offset} onChange={set} />
      ) : null}
      <Hint>{ANALYSIS_HINT[analysis]}</Hint>
    </Card>
  );
}

const LOOK_GROUPS = ['Metal', 'Plastic', 'Other'] as const;

/** The appearance browser: the presets by group as swatches, given to the chosen body. */
export function AppearancePanel({ closable = true }: { closable?: boolean }) {
  const bodies = useStore((s) => s.result?.bodies) ?? [];
  const table = useStore((s) => s.appearances);
  const [picked, setPicked] = useState(0);
  const body = Math.min(picked, Math.max(0, bodies.length - 1));
  const close = closable ? () => useStore.getState().setPanel('props') : undefined;
  if (bodies.length === 0) {
    return (
      <Card title="Appearance" onClose={close}>
        <Hint>Create a body first.</Hint>
      </Card>
    );
  }
  const current = appearance(bodyLook(table, bodies, body));
  return (
    <Card title="Appearance" onClose={close}>
      <Choice
        label="Body"
        value={body}
        options={bodies.map((_, i) => [i, `Body ${i + 1} · ${appearance(bodyLook(table, bodies, i)).name}`] as const)}
        onChange={setPicked}
      />
      {LOOK_GROUPS.map((g) => (
        <Group key={g} label={g}>
          <div className="swatches">
            {APPEARANCES.filter((a) => a.group === g).map((a) => (
              <button
                key={a.id}
                type="button"
                className={a.id === current.id ? 'swatch on' : 'swatch'}
                title={a.name}
                aria-label={a.name}
                style={{ background: swatchCss(a) }}
                onClick={() => useStore.getState().setAppearance(body, a.id)}
              />
            ))}
          </div>
        </Group>
      ))}
      <div className="hint current-look">{current.name}</div>
    </Card>
  );
}
