// The tools that draw new geometry: lines and centerlines (with inference and tangent lines), three kinds
// of rectangle, circles (by centre, tangent to three lines), ellipses, three kinds of arc, slots, splines,
// points and text. Each collects clicks, builds the shape on a draft and commits it as one undo step.
import { LineTool } from './lines';
import { Rect3Tool, RectTool } from './rects';
import { ArcTool, CenterArcTool, CircleTool, EllipseTool, TangentCircleTool } from './round';
import { PointTool, SelectTool, SlotTool, SplineTool, TextTool } from './shapes';
import { registerSketchTool } from './framework';

export function registerCreationTools(): () => void {
  const offs = [
    registerSketchTool('select', () => new SelectTool()),
    registerSketchTool('line', (h) => new LineTool(h, 'line')),
    registerSketchTool('centerline', (h) => new LineTool(h, 'centerline')),
    registerSketchTool('rect', (h) => new RectTool(h, 'rect')),
    registerSketchTool('rectCenter', (h) => new RectTool(h, 'rectCenter')),
    registerSketchTool('rect3', (h) => new Rect3Tool(h)),
    registerSketchTool('circle', (h) => new CircleTool(h)),
    registerSketchTool('circleTangent', (h) => new TangentCircleTool(h)),
    registerSketchTool('ellipse', (h) => new EllipseTool(h)),
    registerSketchTool('arc', (h) => new ArcTool(h, 'arc')),
    registerSketchTool('arcTangent', (h) => new ArcTool(h, 'arcTangent')),
    registerSketchTool('arcCenter', (h) => new CenterArcTool(h)),
    registerSketchTool('slot', (h) => new SlotTool(h)),
    registerSketchTool('spline', (h) => new SplineTool(h)),
    registerSketchTool('point', (h) => new PointTool(h, 'point')),
    registerSketchTool('centerPoint', (h) => new PointTool(h, 'centerPoint')),
    registerSketchTool('text', (h) => new TextTool(h)),
  ];
  return () => offs.forEach((f) => f());
}
