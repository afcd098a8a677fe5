// The part modeller's tool tips: the feature kinds' own, named in their rows, and those of the sketch tools
// its Sketch tab holds.
import type { ToolTips } from '../../environments/registry';
import { FEATURE_KINDS, type ToolInfo } from '../../model/kinds';
import { SKETCH_TIP_IMAGES, SKETCH_TOOL_INFO, sketchToolRows, tipKeyOf } from '../../viewport/sketch/tools';

const rows = Object.entries(FEATURE_KINDS);

const info: Record<string, ToolInfo> = {
  ...Object.fromEntries(rows.flatMap(([kind, row]) => (row.tip ? [[kind, row.tip]] : []))),
  ...SKETCH_TOOL_INFO,
};

/**
 * A sketch tool's button ("sk-" and its id) shows the tool's text, or the text of the 3D command it is named
 * like (Split), told only of what that says of sketches.
 */
function sketchButtonInfo(id: string): ToolInfo | undefined {
  const of = info[id];
  const inSketch = of && /In a sketch: (.+)$/.exec(of.what)?.[1];
  return inSketch ? { what: inSketch[0].toUpperCase() + inSketch.slice(1) } : of;
}

const sketchButtons = sketchToolRows().flatMap((r) => {
  const text = tipKeyOf(r) === `sk-${r.id}` ? sketchButtonInfo(r.id) : undefined;
  return text ? [[`sk-${r.id}`, text] as const] : [];
});

export const PART_TIPS: ToolTips = {
  info: { ...info, ...Object.fromEntries(sketchButtons) },
  pictures: {
    ...Object.fromEntries(rows.flatMap(([kind, row]) => (row.tipPicture ? [[kind, row.tipPicture]] : []))),
    ...SKETCH_TIP_IMAGES,
  },
};
