// @vitest-environment jsdom
// The render progress readout against a stand-in studio: it follows the studio's samples on its timer.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount, unmount } from '../components/domFixture';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { RenderProgress } from './RenderProgress';
import { RENDER_POLL_MS } from './rules/renderProgress';

const fake: { samples: number; fallback?: string | null; tracing?: boolean; preparing?: boolean } = { samples: 0 };
const studio = () => fake;
const text = () => document.querySelector('.render-progress')?.textContent ?? null;
const fill = () => document.querySelector<HTMLElement>('.render-progress-fill')?.style.width ?? null;
const tick = () => act(() => void vi.advanceTimersByTime(RENDER_POLL_MS));

beforeEach(() => {
  vi.useFakeTimers();
  resetStore();
  fake.samples = 0;
  fake.fallback = null;
  fake.tracing = true;
  fake.preparing = false;
});
afterEach(() => {
  unmount();
  vi.useRealTimers();
});

const inRender = (raytrace: boolean, maxSamples = 100) =>
  useStore.setState((s) => ({ env: 'render', render: { ...s.render, raytrace, maxSamples } }));

describe('the render progress readout', () => {
  it('shows nothing outside the render environment', () => {
    mount(<RenderProgress studio={studio} />);
    expect(text()).toBeNull();
  });

  it('follows the ray tracing samples at each reading until the render is complete', () => {
    inRender(true, 200);
    mount(<RenderProgress studio={studio} />);
    expect([text(), fill()]).toEqual(['Ray tracing…0 / 200', '0%']);
    fake.samples = 50;
    // between two readings the readout keeps the last count
    act(() => void vi.advanceTimersByTime(RENDER_POLL_MS - 1));
    expect(text()).toBe('Ray tracing…0 / 200');
    act(() => void vi.advanceTimersByTime(1));
    expect([text(), fill()]).toEqual(['Ray tracing…50 / 200', '25%']);
    fake.samples = 260;
    tick();
    expect([text(), fill()]).toEqual(['Render complete200 / 200', '100%']);
  });

  it('says the renderer is being prepared, then follows the samples; a studio waiting for Render Image is realtime', () => {
    inRender(true, 100);
    fake.preparing = true;
    mount(<RenderProgress studio={studio} />);
    expect([text(), fill()]).toEqual(['Preparing the renderer…', null]);
    fake.preparing = false;
    fake.samples = 10;
    tick();
    expect(text()).toBe('Ray tracing…10 / 100');
    fake.tracing = false;
    tick();
    expect([text(), fill()]).toEqual(['Realtime preview', null]);
  });

  it('says realtime preview without a bar when ray tracing is off', () => {
    inRender(false);
    fake.samples = 30;
    mount(<RenderProgress studio={studio} />);
    tick();
    expect([text(), fill()]).toEqual(['Realtime preview', null]);
    act(() => inRender(true));
    tick();
    expect(text()).toBe('Ray tracing…30 / 100');
  });

  it('says realtime preview while no studio runs, and follows one that starts', () => {
    inRender(true);
    let running: typeof fake | null = null;
    mount(<RenderProgress studio={() => running} />);
    tick();
    expect([text(), fill()]).toEqual(['Realtime preview', null]);
    running = fake;
    fake.samples = 10;
    tick();
    expect(text()).toBe('Ray tracing…10 / 100');
  });

  it('shows why a studio without a path tracer shows a preview, and only while ray tracing is asked for', () => {
    inRender(true);
    fake.fallback = 'Ray tracing needs float targets';
    mount(<RenderProgress studio={studio} />);
    expect([text(), fill()]).toEqual(['Ray tracing needs float targets', null]);
    act(() => inRender(false));
    tick();
    expect(text()).toBe('Realtime preview');
  });

  it('stops reading when the render environment is left', () => {
    inRender(true);
    const read = vi.fn(() => fake);
    mount(<RenderProgress studio={read} />);
    act(() => useStore.setState({ env: 'model' }));
    const calls = read.mock.calls.length;
    tick();
    tick();
    expect(read.mock.calls.length).toBe(calls);
    expect(text()).toBeNull();
  });
});
