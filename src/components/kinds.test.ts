// The feature-kind rows hold together: every ribbon place shows up where it says, every command kind
// starts a draft of its own kind, and the tables read from the rows cover every kind.
import { beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { FEATURE_KINDS, FEATURE_LABEL } from '../model/kinds';
import { defaultDraft, DRAFTS } from '../model/store/drafts';
import { FEATURE_TYPES, type FeatureType } from '../model/types';
import { ribbonPanels } from './ribbonPanels';
import { toolInfoOf } from './toolInfo';
import { FEATURE_ICON } from './featureTree';
import { SHELL_ART } from './ui/iconArt';
import { iconPaths } from './ui/Icons';
import { tipKindOf, tipPicturePaths } from './tipImages';
import { INCH_SCREW_PRESETS, METRIC_SCREW_PRESETS } from '../model/threads';
import { withShellEnvironments } from './environmentFixture';

withShellEnvironments();

const S = () => useStore.getState();
beforeEach(resetStore);

const places = (Object.entries(FEATURE_KINDS) as [FeatureType, (typeof FEATURE_KINDS)[FeatureType]][]).flatMap(
  ([kind, row]) => (row.ribbon ?? []).map((p) => [kind, p.tab, p.panel, p.label, p.at] as const),
);

describe('feature kind rows', () => {
  it('list every kind once, in the core order', () => {
    expect(Object.keys(FEATURE_KINDS)).toEqual([...FEATURE_TYPES]);
  });

  it.each(places)('%s shows on the %s tab in %s as %s at %j', (_kind, tab, panel, label, at) => {
    if (tab === 'sheet') S().setEnv('sheet');
    const found = ribbonPanels(tab, S()).find((p) => p.title === panel);
    expect(found, `panel ${panel}`).toBeDefined();
    const col = found!.cols[at[0]];
    const button = Array.isArray(col) ? col[at[1]] : at[1] === 0 ? col : undefined;
    expect(button?.label).toBe(label);
  });

  it.each(Object.keys(DRAFTS))('%s starts a draft of its own kind, named after its label', (kind) => {
    const { draft } = defaultDraft(kind as keyof typeof DRAFTS, {
      features: [],
      selection: [],
      bodies: [],
      sheet: { thickness: 2, bendRadius: 2, kFactor: 0.44 },
    });
    expect(draft.type).toBe(kind);
    expect(draft.name).toBe(`${FEATURE_LABEL[kind as FeatureType].replace(/\s+/g, '')}1`);
  });

  it('give every kind a label and an icon, and every kind with a tip its tool-tip entry', () => {
    for (const t of FEATURE_TYPES) {
      expect(FEATURE_LABEL[t], t).toBeTruthy();
      expect(FEATURE_ICON[t], t).toBeTruthy();
      if (FEATURE_KINDS[t].tip) expect(toolInfoOf(t), t).toBe(FEATURE_KINDS[t].tip);
    }
  });

  it("draw every kind's icon once: from its row, or borrowed from the shell's set or another kind's row", () => {
    const rows = Object.values(FEATURE_KINDS);
    for (const row of rows) {
      const drawn = row.art ? [row.art] : [];
      if (row.icon in SHELL_ART) drawn.push(SHELL_ART[row.icon]);
      for (const other of rows) if (other !== row && other.icon === row.icon && other.art) drawn.push(other.art);
      expect(drawn, row.icon).toHaveLength(1);
      expect(iconPaths(row.icon), row.icon).toBe(drawn[0]);
    }
  });

  it("give the tool tip of a kind the pictures its row names, under the kind's name", () => {
    for (const t of FEATURE_TYPES) expect(tipKindOf(t), t).toBe(FEATURE_KINDS[t].tipPicture);
    expect(FEATURE_KINDS.extrude.tipPicture).toBe('ab');
    expect(tipPicturePaths()).toEqual(expect.arrayContaining(['tips/extrude-a.jpg', 'tips/extrude-b.jpg']));
  });

  it("offer the hole's cap-screw presets in millimetres in both units, the inch ones with the 82° countersink", () => {
    const presets = FEATURE_KINDS.hole.presets!;
    expect(presets.mm.map((p) => p.label)).toEqual(METRIC_SCREW_PRESETS.map((s) => s.size));
    expect(presets.in.map((p) => p.label)).toEqual(INCH_SCREW_PRESETS.map((s) => s.size));
    expect(presets.in.find((p) => p.label === '1/4')).toEqual({
      label: '1/4',
      title: '1/4 socket head cap screw (normal fit)',
      values: {
        diameter: 0.266 * 25.4,
        cbDiameter: 0.438 * 25.4,
        cbDepth: 0.25 * 25.4,
        csDiameter: 0.531 * 25.4,
        csAngle: 82,
      },
    });
    expect(presets.mm.find((p) => p.label === 'M6')?.values).toEqual({
      diameter: 6.6,
      cbDiameter: 11,
      cbDepth: 6.4,
      csDiameter: 12.4,
      csAngle: 90,
    });
  });
});
