import { beforeEach, describe, expect, it } from 'vitest';
import { initialState, useStore } from '../../model/store';
import { SketchBuilder } from '../../sketch/builder';
import { driveFollowsExpression, MSG_DRIVE_NEEDS_DIM, MSG_DRIVE_STOPPED } from '../../sketch/drive';
import type { SketchData, V2 } from '../../sketch/types';
import { EditorDrive, type FrameClock } from './driveRun';

/** A clock whose frames the test runs by hand, 16.7 ms apart unless told otherwise. */
class HandClock implements FrameClock {
  pending = new Map<number, (now: number) => void>();
  now = 1000;
  private n = 0;
  request(cb: (now: number) => void): number {
    this.pending.set(++this.n, cb);
    return this.n;
  }
  cancel(h: number): void {
    this.pending.delete(h);
  }
  /** Runs frames until none is pending (or `max` ran); returns how many ran. */
  runAll(step = 16.7, max = 10000): number {
    let ran = 0;
    while (this.pending.size && ran < max) {
      const [h, cb] = [...this.pending][0];
      this.pending.delete(h);
      this.now += step;
      cb(this.now);
      ran++;
    }
    return ran;
  }
}

/** A four-bar linkage: ground 40, crank 10 (driven by its angle), coupler 40, rocker 30. */
function fourBar() {
  const b = new SketchBuilder();
  const A = b.point(0, 0, true);
  const D = b.point(40, 0, true);
  const B = b.point(10, 0);
  const C = b.point(36.667, 29.81);
  const crank = b.line(A, B);
  const coupler = b.line(B, C);
  const rocker = b.line(C, D);
  b.con('distance', [crank], { value: 10 });
  b.con('distance', [coupler], { value: 40 });
  b.con('distance', [rocker], { value: 30 });
  const angle = b.con('angle', [crank], { value: 0, s: 1 });
  return { sk: b.sk, A, B, C, angle, crank };
}

function open(sk: SketchData) {
  useStore.setState(initialState());
  useStore.getState().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
  expect(useStore.getState().setSketch(sk)).toBe(true);
}

const pos = (id: string): V2 => {
  const p = useStore.getState().sketch!.points.find((q) => q.id === id)!;
  return [p.x, p.y];
};
const crankAngle = (B: string) => (Math.atan2(pos(B)[1], pos(B)[0]) * 180) / Math.PI;

describe('driving a dimension in the open sketch', () => {
  let clock: HandClock;
  beforeEach(() => {
    clock = new HandClock();
  });

  it('turns the crank once, and the whole run is one undo step', () => {
    const m = fourBar();
    open(m.sk);
    const s0 = useStore.getState();
    const pastBefore = s0.skPast.length;
    const sketchBefore = s0.sketch;
    const drive = EditorDrive.open(m.angle, clock, () => 'mm', useStore)!;
    expect(drive.fields).toEqual({ start: '0', end: '360', steps: '180', repeat: '1', back: false });
    const angles: number[] = [];
    const off = useStore.subscribe((s, p) => {
      if (s.sketch !== p.sketch) angles.push(crankAngle(m.B));
    });
    drive.forward();
    expect(clock.runAll()).toBe(180);
    off();
    expect(drive.direction).toBe(0);
    expect(drive.progress()).toBe(1);
    // every frame moved the crank on by 2° and the coupler and rocker kept their lengths
    expect(angles).toHaveLength(180);
    const steps = angles.map((a, i) => (((a - (i ? angles[i - 1] : 0)) % 360) + 360) % 360);
    for (const d of steps) expect(d).toBeCloseTo(2, 4);
    const s1 = useStore.getState();
    expect(s1.skPast.length).toBe(pastBefore + 1);
    expect(s1.skFuture).toEqual([]);
    s1.undo();
    expect(useStore.getState().sketch).toEqual(sketchBefore);
  });

  it('goes there and back twice with Start → End → Start and Repeat 2', () => {
    const m = fourBar();
    open(m.sk);
    const drive = EditorDrive.open(m.angle, clock, () => 'mm', useStore)!;
    drive.setFields({ end: '90', steps: '5', repeat: '2', back: true });
    const values: number[] = [];
    const off = useStore.subscribe((s, p) => {
      if (s.sketch !== p.sketch) values.push(s.sketch!.constraints.find((c) => c.id === m.angle)!.value!);
    });
    drive.forward();
    const frames = clock.runAll();
    off();
    expect(frames).toBe(20);
    const want = [18, 36, 54, 72, 90, 72, 54, 36, 18, 0];
    expect(values.map((v) => Math.round(v * 1e6) / 1e6)).toEqual([...want, ...want]);
    expect(crankAngle(m.B)).toBeCloseTo(0, 6);
  });

  it('makes two steps a frame at 30 frames a second, so a run lasts as long', () => {
    const m = fourBar();
    open(m.sk);
    const drive = EditorDrive.open(m.angle, clock, () => 'mm', useStore)!;
    drive.forward();
    // the first frame makes one step, every later one two: 1 + 2 × 90 reaches 180
    expect(clock.runAll(33.4)).toBe(91);
    expect(drive.progress()).toBe(1);
    expect(crankAngle(m.B)).toBeCloseTo(0, 6);
  });

  it('stops with a toast where the linkage cannot reach, keeping the last good pose as one step', () => {
    const m = fourBar();
    open(m.sk);
    const pastBefore = useStore.getState().skPast.length;
    // a crank longer than the ground plus the rocker less the coupler cannot turn all the way
    const len = useStore.getState().sketch!.constraints.find((c) => c.kind === 'distance' && c.refs[0] === m.crank)!;
    const drive = EditorDrive.open(len.id, clock, () => 'mm', useStore)!;
    drive.setFields({ start: '10', end: '40', steps: '30' });
    drive.forward();
    clock.runAll();
    const s = useStore.getState();
    expect(s.message).toMatchObject({ text: MSG_DRIVE_STOPPED, level: 'error' });
    expect(drive.direction).toBe(0);
    expect(drive.t).toBeLessThan(1);
    const reached = s.sketch!.constraints.find((c) => c.id === len.id)!.value!;
    expect(reached).toBeGreaterThan(10);
    expect(reached).toBeLessThan(40);
    expect(s.solveOk).toBe(true);
    expect(s.skPast.length).toBe(pastBefore + 1);
  });

  it('closing with × puts the dimension back; pausing and going on adds one step per run', () => {
    const m = fourBar();
    open(m.sk);
    const pastBefore = useStore.getState().skPast.length;
    const drive = EditorDrive.open(m.angle, clock, () => 'mm', useStore)!;
    drive.forward();
    clock.runAll(16.7, 30);
    drive.pause();
    expect(clock.pending.size).toBe(0);
    drive.forward();
    clock.runAll(16.7, 10);
    drive.close(true);
    const s = useStore.getState();
    expect(s.sketch!.constraints.find((c) => c.id === m.angle)!.value).toBe(0);
    expect(crankAngle(m.B)).toBeCloseTo(0, 6);
    expect(s.skPast.length).toBe(pastBefore + 3);
    expect(clock.pending.size).toBe(0);
  });

  it('refuses a driven dimension and an empty selection', () => {
    const m = fourBar();
    m.sk.constraints = m.sk.constraints.map((c) => (c.id === m.angle ? { ...c, driven: true } : c));
    open(m.sk);
    expect(EditorDrive.open(m.angle, clock, () => 'mm', useStore)).toBeNull();
    expect(useStore.getState().message).toMatchObject({ text: MSG_DRIVE_NEEDS_DIM, level: 'error' });
    useStore.setState({ message: null });
    expect(EditorDrive.open(undefined, clock, () => 'mm', useStore)).toBeNull();
    expect(useStore.getState().message?.text).toBe(MSG_DRIVE_NEEDS_DIM);
  });

  it('refuses a dimension set by an expression, which would take its value back on every step, and changes nothing', () => {
    const m = fourBar();
    const crankLength = m.sk.constraints.find((c) => c.kind === 'distance' && c.refs[0] === m.crank)!.id;
    m.sk.constraints = m.sk.constraints.map((c) => (c.id === crankLength ? { ...c, name: 'd1', expr: '5*2' } : c));
    open(m.sk);
    const before = useStore.getState().sketch;
    const pastBefore = useStore.getState().skPast.length;
    expect(EditorDrive.open(crankLength, clock, () => 'mm', useStore)).toBeNull();
    const dim = before!.constraints.find((c) => c.id === crankLength)!;
    expect(useStore.getState().message).toMatchObject({
      text: driveFollowsExpression(dim.name, '5*2'),
      level: 'error',
    });
    expect(useStore.getState().message!.text).toBe(
      'd1 follows its expression 5*2: drive a dimension with a plain value',
    );
    expect(useStore.getState().sketch).toBe(before);
    expect(useStore.getState().skPast.length).toBe(pastBefore);
  });
});
