// @vitest-environment jsdom
// The sketch editor's drive panel: opened by the Drive action on a dimension, closed with × back to the
// value before driving.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { act } from 'react';
import { useStore } from '../../model/store';
import { SketchBuilder } from '../../sketch/builder';
import { registerConstraintTools, setDriveClock } from './constraintTools';
import { openEditor, type TestEditor } from './editorFixture';
import { sketchAction } from './framework';
import { fire, mount, unmount } from '../../components/domFixture';
import { SketchDrivePanel } from './SketchDrivePanel';

let off: (() => void) | null = null;
const frames: ((t: number) => void)[] = [];
beforeAll(() => {
  off = registerConstraintTools();
  setDriveClock({ request: (cb) => frames.push(cb), cancel: () => void frames.splice(0) });
});
afterAll(() => off?.());
let ed: TestEditor | null = null;
afterEach(() => {
  unmount();
  ed?.close();
});

describe('the sketch drive panel', () => {
  it('drives the chosen dimension and closing with × puts its value back', () => {
    const b = new SketchBuilder();
    const l = b.line(b.point(0, 0, true), b.point(10, 0));
    b.con('distance', [l], { value: 10, name: 'd0' });
    const angle = b.con('angle', [l], { value: 0, s: 1, name: 'd1' });
    ed = openEditor('select', b.sk);
    const host = mount(<SketchDrivePanel />);
    expect(host.querySelector('.drive-panel')).toBeNull();
    act(() => sketchAction('drive')!(ed!.core, angle, useStore));
    const panel = host.querySelector('.drive-panel')!;
    expect(panel.querySelector('.card-title')!.textContent).toBe('Drive d1angle×');
    const value = (label: string) => (panel.querySelector(`[aria-label="${label}"]`) as HTMLInputElement).value;
    expect([value('Start'), value('End'), value('Steps'), value('Repeat')]).toEqual(['0', '360', '180', '1']);
    fire(panel.querySelector('[title="Forward"]')!, 'click');
    act(() => {
      for (let i = 0; i < 10 && frames.length; i++) frames.shift()!(1000 + 16.7 * i);
    });
    const now = () => useStore.getState().sketch!.constraints.find((c) => c.id === angle)!.value;
    expect(now()).toBeCloseTo(20, 9);
    fire(panel.querySelector('[title="Close"]')!, 'click');
    expect(now()).toBe(0);
    expect(host.querySelector('.drive-panel')).toBeNull();
  });
});
