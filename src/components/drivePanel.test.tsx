// @vitest-environment jsdom
// The Drive Constraint card: its dimension list, its defaults and the body links it stores.
import { afterEach, describe, expect, it } from 'vitest';
import { act } from 'react';
import { initialState, useStore } from '../model/store';
import { sliderCrank } from '../viewport/mechanismFixture';
import { DrivePanel } from './DrivePanel';
import { mount, unmount } from './domFixture';

afterEach(unmount);

const field = (host: HTMLElement, label: string) => host.querySelector(`[aria-label="${label}"]`) as HTMLInputElement;

function choose(el: HTMLSelectElement, value: string) {
  act(() => {
    el.value = value;
    el.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

describe('the Drive Constraint card', () => {
  it('says what to add when no sketch has a driving dimension', () => {
    useStore.setState({ ...initialState(), panel: 'drive' });
    const host = mount(<DrivePanel />);
    expect(host.textContent).toContain('Add a driving dimension (e.g. the crank angle) to a mechanism sketch first.');
  });

  it('starts on the first angle with its defaults and stores a chosen link by the body key', () => {
    const f = sliderCrank();
    useStore.setState({
      ...initialState(),
      panel: 'drive',
      features: [f],
      result: { features: [], bodies: [{ key: 'Extrude1' }, { key: 'Extrude1#2' }] as never, meshes: [] },
    });
    const host = mount(<DrivePanel />);
    const dim = field(host, 'Dimension') as unknown as HTMLSelectElement;
    expect(dim.selectedOptions[0].textContent).toBe('Sketch1 · d2 = 0°');
    expect([field(host, 'Start').value, field(host, 'End').value]).toEqual(['0', '360']);
    expect([field(host, 'Steps').value, field(host, 'Repetitions').value]).toEqual(['120', '2']);
    expect(host.textContent).toContain('Bodies follow Sketch1');
    const body2 = field(host, 'Body 2') as unknown as HTMLSelectElement;
    expect([...body2.options].map((o) => o.textContent)).toEqual([
      'Fixed',
      'Line 1 (10.0 mm)',
      'Line 2 (30.0 mm)',
      'Point 1 (0, 0)',
      'Point 2 (10, 0)',
      'Point 3 (40, 0)',
    ]);
    choose(body2, '0');
    const s = useStore.getState();
    expect(s.motion).toEqual({
      sketch: 's1',
      links: [{ body: 1, key: 'Extrude1#2', ref: f.sketch.entities[0].id, kind: 'line' }],
    });
    expect(s.dirty).toBe(true);
    // choosing a length dimension restarts from its value
    choose(dim, `s1/${f.sketch.constraints[0].id}`);
    expect([field(host, 'Start').value, field(host, 'End').value]).toEqual(['10', '20']);
    choose(field(host, 'Body 2') as unknown as HTMLSelectElement, '-1');
    expect(useStore.getState().motion).toEqual({ sketch: 's1', links: [] });
  });
});
