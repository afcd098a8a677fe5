// @vitest-environment jsdom
// The camera rig without a renderer: screen and model positions agree, the projection switch keeps what is
// seen, and saved views come back.
import { describe, expect, it, vi } from 'vitest';
import { Scene as ThreeScene, Vector3, type WebGLRenderer } from 'three';
import { expectClose } from '../../model/closeFixture';
import type { V3 } from '../../model/types';
import { CameraRig } from './cameraRig';

// the view cube paints its labels on a 2D canvas, which jsdom lacks; the rig only hands it the camera
vi.mock('../viewCube', () => ({
  Corners: class {
    build() {}
    dispose() {}
  },
}));

function rig() {
  const host = document.createElement('div');
  host.getBoundingClientRect = () => ({ left: 100, top: 50, width: 800, height: 600 }) as DOMRect;
  const canvas = document.createElement('canvas');
  host.appendChild(canvas);
  const moved = vi.fn();
  const r = new CameraRig(
    host,
    { domElement: canvas } as unknown as WebGLRenderer,
    new ThreeScene(),
    false,
    () => {},
    moved,
  );
  r.resize(800, 600);
  r.setView('iso', null, false);
  r.fitBox({ min: [-10, -10, -10], max: [10, 10, 10] });
  return { r, moved };
}

describe('the camera rig', () => {
  it.each([
    ['the orbit target', [0, 0, 0]],
    ['a corner of the framed box', [10, -10, 10]],
  ] as const)('puts %s under the pointer ray through its screen point', (_, p) => {
    const { r } = rig();
    const s = r.toScreen(p as V3);
    const ray = r.ray(s.x + 100, s.y + 50);
    expect(ray.distanceToPoint(new Vector3(...p))).toBeLessThan(1e-6);
  });

  it.each([false, true])(
    'the flat pattern panel covers the part: with the lower 300 px covered (perspective %s) the target sits in the middle of the rest, the framed box above the panel, and picks still agree',
    (perspective) => {
      const { r } = rig();
      r.setProjection(perspective);
      r.coverBottom(300);
      r.fitBox({ min: [-10, -10, -10], max: [10, 10, 10] });
      const centre = r.toScreen([0, 0, 0]);
      expectClose([centre.x, centre.y], [400, 150], 6);
      for (const corner of [-10, 10].flatMap((x) => [-10, 10].flatMap((y) => [-10, 10].map((z) => [x, y, z] as V3)))) {
        const s = r.toScreen(corner);
        expect(s.y).toBeGreaterThan(0);
        expect(s.y).toBeLessThan(300);
        expect(r.ray(s.x + 100, s.y + 50).distanceToPoint(new Vector3(...corner))).toBeLessThan(1e-6);
      }
      r.coverBottom(0);
      expect(r.toScreen([0, 0, 0]).y).toBeCloseTo(300, 6);
    },
  );

  it('keeps the direction, target and size of what is seen when the projection switches and back', () => {
    const { r } = rig();
    const before = { axis: r.viewAxis(), wpp: r.worldPerPixel(), at: r.toScreen([10, 0, 0]) };
    r.setProjection(true);
    expect(r.perspective).toBe(true);
    expect(r.viewAxis()).toEqual(before.axis);
    expect(r.worldPerPixel()).toBeCloseTo(before.wpp, 6);
    r.setProjection(false);
    expect(r.perspective).toBe(false);
    expectClose([r.toScreen([10, 0, 0]).x, r.toScreen([10, 0, 0]).y], [before.at.x, before.at.y], 6);
  });

  it('restores a saved view at the end of its animation', () => {
    const { r } = rig();
    const saved = r.saveView();
    r.setView('front', null, false);
    r.zoomBy(2);
    r.restoreView(saved);
    r.step(performance.now() + 10_000);
    const back = r.saveView();
    expectClose(back.position, saved.position, 6);
    expectClose(back.target, saved.target, 6);
    expect(back.zoom).toBeCloseTo(saved.zoom, 9);
  });

  it('reports every camera change, and a zoom by a factor that is not positive changes nothing', () => {
    const { r, moved } = rig();
    moved.mockClear();
    const wpp = r.worldPerPixel();
    r.zoomBy(0);
    r.zoomBy(-2);
    expect([moved.mock.calls.length, r.worldPerPixel()]).toEqual([0, wpp]);
    r.zoomBy(2);
    expect(moved).toHaveBeenCalled();
    expect(r.worldPerPixel()).toBeCloseTo(wpp / 2, 9);
  });
});
