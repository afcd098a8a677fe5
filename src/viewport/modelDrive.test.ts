import { describe, expect, it } from 'vitest';
import { Vector3, type Matrix4 } from 'three';
import { initialState, useStore } from '../model/store';
import { MSG_DRIVE_STOPPED } from '../sketch/drive';
import { sliderCrank } from './mechanismFixture';
import { drivableDims, firstDim, ModelDrive, motionRefs } from './modelDrive';
import type { FrameClock } from './sketch/driveRun';

class HandClock implements FrameClock {
  pending: ((now: number) => void)[] = [];
  now = 0;
  request(cb: (now: number) => void): number {
    this.pending.push(cb);
    return this.pending.length;
  }
  cancel(): void {
    this.pending = [];
  }
  runAll(): number {
    let n = 0;
    while (this.pending.length) {
      const cb = this.pending.shift()!;
      this.now += 16.7;
      cb(this.now);
      n++;
    }
    return n;
  }
}

function setup(length = 10) {
  const f = sliderCrank(length);
  useStore.setState({
    ...initialState(),
    features: [f, { ...sliderCrank(), id: 's2', name: 'Sketch2', suppressed: true }],
    result: { features: [], bodies: [{ key: 'crank' }, { key: 'slider' }] as never, meshes: [] },
    motion: {
      sketch: 's1',
      links: [
        { body: 0, key: 'crank', ref: f.sketch.entities[0].id, kind: 'line' },
        { body: 1, key: 'slider', ref: (f.sketch.entities[1] as { p2: string }).p2, kind: 'point' },
      ],
    },
  });
  return f;
}

describe('the model drive card', () => {
  it('lists the driving dimensions of unsuppressed sketches and picks the first angle', () => {
    const f = setup();
    const dims = drivableDims(useStore.getState().features, 'mm');
    expect(dims.map((d) => d.label)).toEqual([
      'Sketch1 · distance = 10 mm',
      'Sketch1 · distance = 30 mm',
      'Sketch1 · d2 = 0°',
    ]);
    expect(firstDim(dims, 's1')?.con.kind).toBe('angle');
    expect(motionRefs(f.sketch, 'mm').map((r) => r.label)).toEqual([
      'Line 1 (10.0 mm)',
      'Line 2 (30.0 mm)',
      'Point 1 (0, 0)',
      'Point 2 (10, 0)',
      'Point 3 (40, 0)',
    ]);
  });

  it('turns the linked crank, slides the linked slider and puts both back to rest, the document unchanged', () => {
    const f = setup();
    const before = useStore.getState().features;
    const shown: ((Matrix4 | null)[] | null)[] = [];
    const clock = new HandClock();
    const dim = firstDim(drivableDims(before, 'mm'), 's1')!;
    const drive = new ModelDrive(
      dim,
      clock,
      (m) => shown.push(m),
      () => 'mm',
    );
    drive.setFields({ start: '0', end: '90', steps: '3', repeat: '1' });
    drive.forward();
    expect(clock.runAll()).toBe(3);
    const last = shown.at(-1)!;
    const tip = new Vector3(10, 0, 0).applyMatrix4(last[0]!);
    expect(tip.x).toBeCloseTo(0, 6);
    expect(tip.y).toBeCloseTo(10, 6);
    // the slider only moves along x: to √(30² − 10²) from the pivot
    const slide = new Vector3(40, 3, 0).applyMatrix4(last[1]!);
    expect(slide.x).toBeCloseTo(Math.sqrt(800), 6);
    expect(slide.y).toBeCloseTo(3, 9);
    drive.close();
    expect(shown.at(-1)).toBeNull();
    expect(useStore.getState().features).toBe(before);
    expect(f.sketch.constraints.find((c) => c.id === dim.con.id)!.value).toBe(0);
  });

  it('stops where the mechanism cannot reach with a toast, keeping the last pose', () => {
    // a crank of 40 lifts the rod's end above 30 past about 48.6°: the rod cannot reach the slider's line
    setup(40);
    const clock = new HandClock();
    const dim = firstDim(drivableDims(useStore.getState().features, 'mm'), 's1')!;
    const shown: unknown[] = [];
    const drive = new ModelDrive(
      dim,
      clock,
      (m) => shown.push(m),
      () => 'mm',
    );
    drive.setFields({ start: '0', end: '90', steps: '9', repeat: '1' });
    drive.forward();
    clock.runAll();
    expect(useStore.getState().message).toMatchObject({ text: MSG_DRIVE_STOPPED, level: 'error' });
    expect(drive.direction).toBe(0);
    expect(drive.pose).not.toBeNull();
    // 10°, 20°, 30° and 40° were shown; 50° stopped the drive
    expect(shown).toHaveLength(4);
    expect(drive.t).toBeCloseTo(5 / 9, 9);
  });
});
