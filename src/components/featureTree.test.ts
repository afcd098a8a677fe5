// The browser's and timeline's rows and actions on a real part store: select, edit, suppress, roll back.
import { beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { extrude, resetStore, resultWith, sketchFeature, workPoint } from '../model/store/storeFixture';
import type { Feature } from '../model/types';
import type { BodyInfo } from '../kernel/bundle';
import {
  bodyLabel,
  bodyTip,
  browserRowTip,
  endOfPartIndex,
  folderOf,
  gapAt,
  healthText,
  isBusy,
  rowState,
  setPosition,
  shownPosition,
  threadNote,
  timelineTip,
  toggleFeatureSel,
} from './featureTree';
import { renamedText } from './ui/treeParts';

const S = () => useStore.getState();

/** Five features: sketch, extrusion, work point, fillet, chamfer. */
function part(): void {
  const fillet = { id: 'f1', name: 'Fillet1', type: 'fillet', radius: 1, edges: [] } as Feature;
  const chamfer = { id: 'c1', name: 'Chamfer1', type: 'chamfer', distance: 1, edges: [] } as unknown as Feature;
  S().commit([sketchFeature('s1'), extrude('e1', 's1'), workPoint('w1'), fillet, chamfer]);
  S().setResult(
    resultWith(1, [
      { id: 's1' },
      { id: 'e1' },
      { id: 'w1' },
      { id: 'f1', ok: false, error: 'fillet failed (radius too large?)' },
      { id: 'c1' },
    ]),
    false,
  );
}

beforeEach(() => {
  resetStore();
  part();
});

describe('rows', () => {
  it('with the marker at 2 of 5, features 3 to 5 are rolled back and failures beyond it are not shown', () => {
    S().setMarker(2);
    expect(S().features.map((_, i) => rowState(S(), i).rolled)).toEqual([false, false, true, true, true]);
    expect(rowState(S(), 3).failed).toBe(false);
    S().setMarker(null);
    expect(rowState(S(), 3)).toMatchObject({ failed: true, error: 'fillet failed (radius too large?)' });
  });

  it('End of Part stands before the first feature of the folder at or beyond the marker', () => {
    const features = S()
      .features.map((f, index) => ({ f, index }))
      .filter((r) => folderOf(r.f.type) === 'features');
    expect(features.map((r) => r.f.id)).toEqual(['e1', 'f1', 'c1']);
    expect(endOfPartIndex(features, 2)).toBe(1);
    expect(endOfPartIndex(features, 4)).toBe(2);
    expect(endOfPartIndex(features, null)).toBe(3);
    expect(endOfPartIndex([{ index: 0 }], 3)).toBe(1);
  });

  it.each([
    ['sketch', 'sketches'],
    ['sketch3d', 'sketches'],
    ['workPlane', 'construction'],
    ['ucs', 'construction'],
    ['extrude', 'features'],
    ['smFlange', 'features'],
  ] as const)('%s goes into %s', (type, folder) => {
    expect(folderOf(type)).toBe(folder);
  });

  it('suppressed, editing and selected states follow the store', () => {
    S().toggleSuppress('e1');
    expect(rowState(S(), 1).suppressed).toBe(true);
    S().toggleSuppress('e1');
    expect(rowState(S(), 1).suppressed).toBe(false);
    S().editFeature('e1');
    expect(rowState(S(), 1).editing).toBe(true);
    S().cancelCommand();
    toggleFeatureSel(S(), 'w1');
    expect(rowState(S(), 2).selected).toBe(true);
    toggleFeatureSel(S(), 'w1');
    expect(S().featureSel).toBeNull();
  });

  it('shows a warning of a feature that rebuilt in its row and its tips, and not once it is rolled back', () => {
    const result = S().result!;
    S().setResult(
      {
        ...result,
        features: result.features.map((f) =>
          f.id === 'c1' ? { ...f, warning: 'converted the first of 2 separate pieces' } : f,
        ),
      },
      false,
    );
    expect(rowState(S(), 4)).toMatchObject({ failed: false, warning: 'converted the first of 2 separate pieces' });
    expect(browserRowTip(S().features[4], rowState(S(), 4))).toBe('converted the first of 2 separate pieces');
    expect(timelineTip(S().features[4], rowState(S(), 4))).toContain(' · converted the first of 2 separate pieces · ');
    S().setMarker(4);
    expect(rowState(S(), 4).warning).toBeUndefined();
  });

  it('tool tips: the failure text, else the thread note and the usage', () => {
    expect(browserRowTip(S().features[3], rowState(S(), 3))).toBe('fillet failed (radius too large?)');
    expect(browserRowTip(S().features[1], rowState(S(), 1))).toBe(
      'Click to select (Delete removes it) · double-click to edit · right-click for more',
    );
    expect(timelineTip(S().features[3], rowState(S(), 3))).toBe(
      'Fillet1 · Fillet · fillet failed (radius too large?) · click to select (Delete removes it), double-click to edit',
    );
    const hole = { type: 'hole', tap: { designation: 'M8x1.25' } } as unknown as Feature;
    const thread = { type: 'thread', designation: 'M10x1.5' } as unknown as Feature;
    expect([threadNote(hole), threadNote(thread), threadNote(S().features[0])]).toEqual([
      'M8x1.25 tapped · ',
      'M10x1.5 · ',
      '',
    ]);
  });
});

describe('rolling back', () => {
  it('step back and forward stop at the ends', () => {
    const back = () => setPosition(S(), Math.max(0, (S().marker ?? S().features.length) - 1));
    const forward = () => setPosition(S(), (S().marker ?? S().features.length) + 1);
    forward();
    expect(S().marker).toBeNull();
    back();
    expect(S().marker).toBe(4);
    setPosition(S(), 0);
    back();
    expect(S().marker).toBe(0);
    forward();
    expect(S().marker).toBe(1);
    setPosition(S(), 99);
    expect(S().marker).toBeNull();
  });

  it('the marker cannot move while a sketch is open or a command runs', () => {
    S().editFeature('s1');
    expect(isBusy(S())).toBe(true);
    setPosition(S(), 1);
    expect(S().marker).toBeNull();
    S().finishSketch();
    S().editFeature('e1');
    setPosition(S(), 1);
    expect(S().marker).toBeNull();
    S().cancelCommand();
    setPosition(S(), 1);
    expect(S().marker).toBe(1);
  });

  it('the shown position is the dragged gap, else the marker, else the end', () => {
    expect(shownPosition(S(), null)).toBe(5);
    S().setMarker(3);
    expect(shownPosition(S(), null)).toBe(3);
    expect(shownPosition(S(), 1)).toBe(1);
  });

  it.each([
    [5, 0],
    [25, 1],
    [55, 2],
    [95, 3],
  ])('the gap under x = %i among centres 10, 40, 70 is %i', (x, gap) => {
    expect(gapAt(x, [10, 40, 70])).toBe(gap);
  });

  it('editing a rolled-back feature from the browser opens it with the features before it', () => {
    S().setMarker(1);
    S().editFeature('f1');
    expect(S().command?.editId).toBe('f1');
  });

  it('deleting a feature before the marker keeps the marker on the same feature', () => {
    S().setMarker(3);
    S().deleteFeature('s1');
    expect(S().marker).toBe(2);
    expect(S().features[2].id).toBe('f1');
  });

  it('renaming to an empty text keeps the name', () => {
    const rename = (text: string) => {
      const name = renamedText(text);
      if (name != null) S().renameFeature('e1', name);
    };
    rename('   ');
    expect(S().features[1].name).toBe('e1');
    rename(' Boss ');
    expect(S().features[1].name).toBe('Boss');
  });
});

describe('bodies and health', () => {
  it.each([
    [0, 'healthy'],
    [1, '1 error'],
    [2, '2 errors'],
  ])('%i failed features read "%s"', (n, text) => {
    expect(healthText(n)).toBe(text);
  });

  it('labels and tips of solid and surface bodies', () => {
    const solid: BodyInfo = { ...resultWith(1).bodies[0], volume: 12345 };
    const surface = { ...solid, surface: true, area: 2550 };
    expect(bodyLabel(solid, 0)).toBe('Body 1');
    expect(bodyLabel(surface, 1)).toBe('Body 2 (surface)');
    expect(bodyTip(solid)).toBe('12.35 cm³ · right-click: move / hide');
    expect(bodyTip(surface)).toBe('surface · 25.50 cm² · right-click: move / hide');
  });

  it('an empty result is labelled empty, not a surface body', () => {
    const empty: BodyInfo = { ...resultWith(1).bodies[0], volume: 0, area: 0, surface: true };
    expect(bodyLabel(empty, 2)).toBe('Body 3 (empty)');
    expect(bodyTip(empty)).toBe('empty · the feature that made it left no material · right-click: move / hide');
  });

  it('hiding a body, then Show all bodies brings every body back', () => {
    S().setResult(resultWith(3), false);
    S().toggleBody(0);
    S().toggleBody(2);
    expect(S().hiddenBodies).toEqual([0, 2]);
    S().showAllBodies();
    expect(S().hiddenBodies).toEqual([]);
  });
});
