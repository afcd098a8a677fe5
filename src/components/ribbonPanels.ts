// The Sketch tab's buttons, built from the part store's state and acting on its actions and the sketch editor's
// commands; the part modeller's environment shows the tab.
import { useStore, type StoreState } from '../model/store';
import { chooseSplitVariant, splitVariant, SPLIT_GROUPS, type SplitGroup } from './ribbonTabs';
import { commandOr } from './commands';
import type { Btn, Panel } from '../environments/ribbon';

export type { Btn, Column, Panel } from '../environments/ribbon';
export { allButtons } from '../environments/ribbon';
export { ribbonPanels } from './ribbonTabs';

const S = () => useStore.getState();

/** A sketch tool: chosen in an open sketch, else it waits for the sketch plane. */
function runTool(tool: string): void {
  const s = S();
  if (s.mode === 'sketch') s.setSketchTool(tool);
  else s.beginSketchPlanePick(tool);
}

function tool(s: StoreState, t: string, label: string, icon: string = t, key?: string): Btn {
  return { icon, label, key, img: `sk-${t}`, run: () => runTool(t), active: s.mode === 'sketch' && s.sketchTool === t };
}

const SPLIT_ICON: Record<string, string> = {
  rect: 'rect',
  rect3: 'rect3',
  rectCenter: 'rectCenter',
  arc: 'arc',
  arcTangent: 'arcTangent',
  arcCenter: 'arcCenter',
  circle: 'circle',
  circleTangent: 'circleTangent',
  ellipse: 'ellipse',
  sketchFillet: 'sketchFillet',
  sketchChamfer: 'chamfer',
};

const SPLIT_LABEL: Record<string, string> = {
  circle: 'Center Point Circle',
  circleTangent: 'Tangent Circle',
  ellipse: 'Ellipse',
  arc: 'Three Point Arc',
  arcTangent: 'Tangent Arc',
  arcCenter: 'Center Point Arc',
  rect: 'Two Point Rectangle',
  rect3: 'Three Point Rectangle',
  rectCenter: 'Two Point Center Rectangle',
  sketchFillet: 'Fillet',
  sketchChamfer: 'Chamfer',
};

/** A split button: its main part runs the variant chosen last; the menu lists every variant. */
function split(s: StoreState, group: SplitGroup, key?: string): Btn {
  const current = splitVariant(group);
  const variants = SPLIT_GROUPS[group] as readonly string[];
  const menu = variants.map((v) => ({
    ...tool(s, v, SPLIT_LABEL[v], SPLIT_ICON[v]),
    run: () => {
      chooseSplitVariant(group, v);
      runTool(v);
    },
  }));
  const main = tool(s, current, SPLIT_LABEL[current], SPLIT_ICON[current], current === variants[0] ? key : undefined);
  return { ...main, active: variants.some((v) => s.mode === 'sketch' && s.sketchTool === v), menu };
}

export const startSketch: (s: StoreState) => Btn = (s) => ({
  icon: 'sketch',
  label: 'Start 2D Sketch',
  key: 'S',
  run: () => S().beginSketchPlanePick(),
  disabled: s.command != null,
  active: s.pickingSketchPlane,
});

/** Construction, Centerline and Center Point act on the sketch selection, or choose their tool. */
function format(s: StoreState, what: 'construction' | 'centerline' | 'centerPoint', label: string, icon: string): Btn {
  return {
    icon,
    label,
    img: what === 'construction' ? undefined : `sk-${what}`,
    active: s.mode === 'sketch' && s.sketchTool === what,
    run: () => {
      const st = S();
      if (st.sketchSel.length && st.mode === 'sketch') {
        commandOr('sketch.format', label)(what);
        return;
      }
      if (what === 'construction') st.toast('Select sketch geometry first', 'error');
      else runTool(what);
    },
  };
}

const CONSTRAINTS: [string, string][] = [
  ['coincident', 'Coincident'],
  ['collinear', 'Collinear'],
  ['concentric', 'Concentric'],
  ['fix', 'Fix'],
  ['parallel', 'Parallel'],
  ['perpendicular', 'Perpendicular'],
  ['horizontal', 'Horizontal'],
  ['vertical', 'Vertical'],
  ['tangent', 'Tangent'],
  ['smooth', 'Smooth (G2)'],
  ['symmetric', 'Symmetric'],
  ['equal', 'Equal'],
  ['midpoint', 'Midpoint'],
];

export function sketchTab(s: StoreState): Panel[] {
  const inSketch = s.mode === 'sketch';
  const editorAction = (id: 'sketch.autoConstrain' | 'sketch.drive', label: string, icon: string): Btn => ({
    icon,
    label,
    run: () => commandOr(id, label)(),
  });
  const panels: Panel[] = [];
  if (!inSketch) panels.push({ title: 'Sketch', cols: [startSketch(s)] });
  panels.push(
    {
      title: 'Create',
      cols: [
        tool(s, 'line', 'Line', 'line', 'L'),
        split(s, 'circle', 'C'),
        split(s, 'arc', 'A'),
        split(s, 'rect', 'R'),
        [tool(s, 'slot', 'Slot'), tool(s, 'spline', 'Spline'), tool(s, 'ellipse', 'Ellipse')],
        [tool(s, 'point', 'Point', 'point', 'P'), split(s, 'fillet'), tool(s, 'text', 'Text', 'text', 'T')],
        // its tool-tip pictures are listed under the tool's own name
        { ...tool(s, 'project', 'Project Geometry'), img: 'project' },
      ],
    },
    {
      title: 'Modify',
      cols: [
        [tool(s, 'move', 'Move', 'move', 'M'), tool(s, 'copy', 'Copy'), tool(s, 'rotate', 'Rotate')],
        [tool(s, 'trim', 'Trim', 'trim', 'X'), tool(s, 'extend', 'Extend'), tool(s, 'split', 'Split')],
        [tool(s, 'scale', 'Scale'), tool(s, 'stretch', 'Stretch'), tool(s, 'offset', 'Offset', 'offset', 'O')],
      ],
    },
    {
      title: 'Pattern',
      cols: [
        [tool(s, 'skPatternRect', 'Rectangular'), tool(s, 'skPatternCirc', 'Circular'), tool(s, 'skMirror', 'Mirror')],
      ],
    },
    {
      title: 'Constrain',
      cols: [
        tool(s, 'dimension', 'Dimension', 'dimension', 'D'),
        [
          ...(inSketch
            ? [
                editorAction('sketch.autoConstrain', 'Auto Constrain', 'autoConstrain'),
                editorAction('sketch.drive', 'Drive', 'drive'),
              ]
            : []),
          tool(s, 'driven', 'Driven Dim.', 'driven'),
        ],
      ],
    },
    {
      title: 'Geometric Constraints',
      grid: 7,
      cols: [
        ...CONSTRAINTS.map(([t, label]) => tool(s, t, label)),
        {
          icon: 'showConstraints',
          label: 'Show Constraints',
          active: s.options.showConstraints,
          run: () => S().setOptions({ showConstraints: !S().options.showConstraints }),
        },
      ],
    },
    {
      title: 'Format',
      cols: [
        [
          format(s, 'construction', 'Construction', 'construction'),
          format(s, 'centerline', 'Centerline', 'centerline'),
          format(s, 'centerPoint', 'Center Point', 'centerPoint'),
        ],
      ],
    },
    { title: 'Inspect', cols: [tool(s, 'measure', 'Measure')] },
  );
  if (inSketch)
    panels.push({ title: 'Exit', cols: [{ icon: 'check', label: 'Finish Sketch', run: () => S().finishSketch() }] });
  return panels;
}
