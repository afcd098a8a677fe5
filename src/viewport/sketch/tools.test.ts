// The sketch tools' table against its readers: the Sketch tab's buttons, the tool-tip pictures, the keys and
// the editor's registered tools.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../../model/store';
import { resetStore } from '../../model/store/storeFixture';
import { allButtons, type Btn } from '../../components/ribbonPanels';
import { PART_TIPS } from '../../components/partModeller/tips';
import { SKETCH_TOOL_IDS } from '../../sketch/toolIds';
import { sketchToolIds } from './framework';
import { registerCreationTools } from './create';
import { registerEditTools } from './editTools';
import { sketchTab } from './ribbon';
import { openEditor } from './editorFixture';
import {
  chooseSplitVariant,
  SKETCH_KEYS,
  SKETCH_TOOLS,
  sketchToolRows,
  SPLIT_GROUPS,
  tipKeyOf,
  toolLabel,
  type SketchToolRow,
} from './tools';

const S = () => useStore.getState();
const XY = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] } as const;

let offs: (() => void)[] = [];
beforeAll(() => {
  offs = [registerCreationTools(), registerEditTools()];
});
afterAll(() => offs.forEach((f) => f()));
beforeEach(() => {
  resetStore();
  for (const [group, variants] of Object.entries(SPLIT_GROUPS))
    chooseSplitVariant(group as keyof typeof SPLIT_GROUPS, variants[0]);
});

/** Every button of the Sketch tab, outside a sketch and in one, split-button variants included. */
function sketchButtons(): Btn[] {
  const outside = allButtons(sketchTab(S()));
  S().startSketch({ ...XY, origin: [...XY.origin], xDir: [...XY.xDir], normal: [...XY.normal] });
  return [...outside, ...allButtons(sketchTab(S()))];
}

const rowOfTip = (img: string): SketchToolRow | undefined => sketchToolRows().find((r) => tipKeyOf(r) === img);

describe('the sketch tool table', () => {
  it('every Sketch tab button of a tool has its row, whose label, icon and tool it shows and runs', () => {
    const buttons = sketchButtons();
    const withoutTool = new Set<string>();
    for (const b of buttons) {
      if (!b.img) {
        withoutTool.add(b.label);
        continue;
      }
      const row = rowOfTip(b.img);
      expect(row, `${b.label} (${b.img})`).toBeDefined();
      expect([b.label, b.icon]).toEqual([row!.label, row!.icon]);
      b.run!();
      expect(S().sketchTool, b.label).toBe(row!.id);
    }
    // the buttons that are not tools: actions of the editor and the sketch
    expect([...withoutTool].sort()).toEqual([
      'Auto Constrain',
      'Construction',
      'Drive',
      'Finish Sketch',
      'Show Constraints',
      'Start 2D Sketch',
    ]);
    // every row with pictures is on the tab, and the Select tool (no button) is the only row without
    const onTab = new Set(buttons.map((b) => b.img));
    expect(sketchToolRows().filter((r) => r.picture && !onTab.has(tipKeyOf(r)))).toEqual([]);
    expect(
      sketchToolRows()
        .filter((r) => !r.picture)
        .map((r) => r.id),
    ).toEqual(['select']);
  });

  it('every row has its picture entry, and a key of its own or none', () => {
    for (const r of sketchToolRows()) {
      expect(PART_TIPS.pictures?.[tipKeyOf(r)], r.id).toBe(r.picture ?? undefined);
      if (r.key === undefined) continue;
      expect(r.key, r.id).toMatch(/^[A-Z]$/);
      expect(SKETCH_KEYS[r.key.toLowerCase()], r.key).toBe(r.id);
    }
    const keys = sketchToolRows().flatMap((r) => (r.key ? [r.key] : []));
    expect(new Set(keys).size).toBe(keys.length);
    expect(Object.keys(SKETCH_KEYS)).toHaveLength(keys.length);
  });

  it('names every tool the editor implements, and the editor implements every row', () => {
    expect(Object.keys(SKETCH_TOOLS).sort()).toEqual([...SKETCH_TOOL_IDS].sort());
    expect([...sketchToolIds()].sort()).toEqual([...SKETCH_TOOL_IDS].sort());
    for (const r of sketchToolRows()) expect(r.id).toBe(SKETCH_TOOLS[r.id].id);
  });

  it('a split group lists its variants in table order, the first one its default with the key', () => {
    expect(SPLIT_GROUPS).toEqual({
      rect: ['rect', 'rect3', 'rectCenter'],
      arc: ['arc', 'arcTangent', 'arcCenter'],
      circle: ['circle', 'circleTangent', 'ellipse'],
      fillet: ['sketchFillet', 'sketchChamfer'],
    });
    for (const variants of Object.values(SPLIT_GROUPS))
      for (const v of variants.slice(1)) expect(SKETCH_TOOLS[v].key, v).toBeUndefined();
  });

  it.each(sketchToolRows().map((r) => [r.id, r] as const))(
    '%s: the row’s prompt is what the tool asks for in its first step',
    (id, row) => {
      const ed = openEditor(id);
      try {
        expect(ed.core.tool.id).toBe(id);
        const own = ed.core.tool.prompt();
        if (row.prompt === undefined) expect(own).toBeNull();
        else expect(own?.step).toBe(row.prompt);
      } finally {
        ed.close();
      }
    },
  );

  it('every tool but Select has a prompt, and the tool card names a row by its label', () => {
    expect(
      sketchToolRows()
        .filter((r) => !r.prompt)
        .map((r) => r.id),
    ).toEqual(['select']);
    for (const r of sketchToolRows()) expect(toolLabel(r.id), r.id).toBe(r.card ?? r.label);
  });
});
