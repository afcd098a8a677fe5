// Parts the browser tests send to the page, made by the part store here as the sketcher would make them.
import { initialState, useStore } from '../src/model/store';
import { SketchBuilder } from '../src/sketch/builder';
import { ORIGIN_PLANES, type Feature } from '../src/model/types';

/** A fresh part with one finished sketch of a w × h rectangle on XY; answers that sketch. */
export function rectangleSketch(w: number, h: number): Feature {
  const S = useStore.getState;
  useStore.setState(initialState());
  S().startSketch(ORIGIN_PLANES.XY);
  const b = new SketchBuilder();
  b.rect(0, 0, w, h);
  S().setSketch(b.sk);
  S().finishSketch();
  return S().features[0];
}

/** A fresh part of a w × h rectangle extruded d mm, made as the sketcher and extrude command would; its features. */
export function extrudedRectangle(w: number, h: number, d: number): Feature[] {
  const S = useStore.getState;
  rectangleSketch(w, h);
  S().startCommand('extrude');
  S().updateDraft({ distance: d } as Partial<Feature>);
  S().okCommand();
  return S().features;
}

/** A fresh part with one finished sketch of an open polyline through the points on XY; answers that sketch. */
export function polylineSketch(points: [number, number][]): Feature {
  const S = useStore.getState;
  useStore.setState(initialState());
  S().startSketch(ORIGIN_PLANES.XY);
  const b = new SketchBuilder();
  const ids = points.map(([x, y]) => b.point(x, y));
  for (let i = 0; i + 1 < ids.length; i++) b.line(ids[i], ids[i + 1]);
  S().setSketch(b.sk);
  S().finishSketch();
  return S().features[0];
}
