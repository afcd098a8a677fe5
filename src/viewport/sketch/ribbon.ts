// The ribbon's Sketch tab and the Start 2D Sketch button, built from the sketch tools' table.
import { useStore, type StoreState } from '../../model/store';
import { CONSTRAINT_TOOLS } from '../../sketch/constrain';
import type { Btn, Panel } from '../../environments/ribbon';
import { commandOr } from '../../components/ui/commands';
import {
  chooseSplitVariant,
  SKETCH_TOOLS,
  SPLIT_GROUPS,
  splitVariant,
  tipKeyOf,
  type SketchToolId,
  type SplitGroup,
} from './tools';

const S = () => useStore.getState();

/** A sketch tool: chosen in an open sketch, else it waits for the sketch plane. */
function runTool(tool: SketchToolId): void {
  const s = S();
  if (s.mode === 'sketch') s.setSketchTool(tool);
  else s.beginSketchPlanePick(tool);
}

/** A tool's button; `withKey` false leaves its key off the button. */
function tool(s: StoreState, id: SketchToolId, withKey = true): Btn {
  const r = SKETCH_TOOLS[id];
  return {
    icon: r.icon,
    label: r.label,
    key: withKey ? r.key : undefined,
    img: tipKeyOf(r),
    run: () => runTool(id),
    active: s.mode === 'sketch' && s.sketchTool === id,
  };
}

/** A split button: its main part runs the variant chosen last; the menu lists every variant. */
function split(s: StoreState, group: SplitGroup): Btn {
  const current = splitVariant(group);
  const variants = SPLIT_GROUPS[group];
  const menu = variants.map((v) => ({
    ...tool(s, v, false),
    run: () => {
      chooseSplitVariant(group, v);
      runTool(v);
    },
  }));
  // the key chooses the group's first variant, so only that one shows it
  const main = tool(s, current, current === variants[0]);
  return { ...main, active: variants.some((v) => s.mode === 'sketch' && s.sketchTool === v), menu };
}

/** The Start 2D Sketch button (also on the 3D Model tab). */
export const startSketchButton = (s: StoreState): Btn => ({
  icon: 'sketch',
  label: 'Start 2D Sketch',
  key: 'S',
  run: () => S().beginSketchPlanePick(),
  disabled: s.command != null,
  active: s.pickingSketchPlane,
});

/** Construction, Centerline and Center Point act on the sketch selection, or choose their tool. */
function format(s: StoreState, what: 'construction' | 'centerline' | 'centerPoint', label: string): Btn {
  return {
    icon: what,
    label,
    img: what === 'construction' ? undefined : tipKeyOf(SKETCH_TOOLS[what]),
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

/** The Sketch tab's panels. */
export function sketchTab(s: StoreState): Panel[] {
  const inSketch = s.mode === 'sketch';
  const editorAction = (id: 'sketch.autoConstrain' | 'sketch.drive', label: string, icon: string): Btn => ({
    icon,
    label,
    run: () => commandOr(id, label)(),
  });
  const panels: Panel[] = [];
  if (!inSketch) panels.push({ title: 'Sketch', cols: [startSketchButton(s)] });
  panels.push(
    {
      title: 'Create',
      cols: [
        tool(s, 'line'),
        split(s, 'circle'),
        split(s, 'arc'),
        split(s, 'rect'),
        [tool(s, 'slot'), tool(s, 'spline'), tool(s, 'ellipse')],
        [tool(s, 'point'), split(s, 'fillet'), tool(s, 'text')],
        tool(s, 'project'),
      ],
    },
    {
      title: 'Modify',
      cols: [
        [tool(s, 'move'), tool(s, 'copy'), tool(s, 'rotate')],
        [tool(s, 'trim'), tool(s, 'extend'), tool(s, 'split')],
        [tool(s, 'scale'), tool(s, 'stretch'), tool(s, 'offset')],
      ],
    },
    { title: 'Pattern', cols: [[tool(s, 'skPatternRect'), tool(s, 'skPatternCirc'), tool(s, 'skMirror')]] },
    {
      title: 'Constrain',
      cols: [
        tool(s, 'dimension'),
        [
          ...(inSketch
            ? [
                editorAction('sketch.autoConstrain', 'Auto Constrain', 'autoConstrain'),
                editorAction('sketch.drive', 'Drive', 'drive'),
              ]
            : []),
          tool(s, 'driven'),
        ],
      ],
    },
    {
      title: 'Geometric Constraints',
      grid: 7,
      cols: [
        ...CONSTRAINT_TOOLS.map((t) => tool(s, t)),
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
          format(s, 'construction', 'Construction'),
          format(s, 'centerline', 'Centerline'),
          format(s, 'centerPoint', 'Center Point'),
        ],
      ],
    },
    { title: 'Inspect', cols: [tool(s, 'measure')] },
  );
  if (inSketch)
    panels.push({ title: 'Exit', cols: [{ icon: 'check', label: 'Finish Sketch', run: () => S().finishSketch() }] });
  return panels;
}
