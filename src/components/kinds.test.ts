// The feature-kind rows hold together: every ribbon place shows up where it says, every command kind
// starts a draft of its own kind, and the tables read from the rows cover every kind.
import { beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { FEATURE_KINDS, FEATURE_LABEL } from '../model/kinds';
import { defaultDraft, DRAFTS } from '../model/store/drafts';
import { FEATURE_TYPES, type FeatureType } from '../model/types';
import { ribbonPanels } from './ribbonPanels';
import { TOOL_INFO } from './toolInfo';
import { FEATURE_ICON } from './featureTree';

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
      if (FEATURE_KINDS[t].tip) expect(TOOL_INFO[t], t).toBe(FEATURE_KINDS[t].tip);
    }
  });
});
