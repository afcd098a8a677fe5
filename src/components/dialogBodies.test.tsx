// @vitest-environment jsdom
// The dialog bodies' own rules: thread choice, tapped holes, pattern sources, work planes, 3D-sketch
// constraints and the sheet-metal numbers that go to the document's sheet settings.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act } from 'react';
import { useStore } from '../model/store';
import { extrude, resetStore, resultWith, sketchFeature } from '../model/store/storeFixture';
import type { Feature, LenUnit, SketchFeature, WorkPlaneFeature } from '../model/types';
import type { CommandKind } from '../model/kinds';
import { findThread, threadChoiceOf, type ThreadChoice } from '../model/threads';
import { classOf, drillText, pitchText, summaryLine, switchStandard } from './dialogs/threadChoice';
import { baseName, methodPatch, remakePlane } from './dialogs/workPlane';
import { toggleConstraint, withConstraints } from './dialogs/workBodies';
import { PropertyPanel } from './PropertyPanel';
import { fire, mount, unmount } from './domFixture';

const S = () => useStore.getState();
const d = () => S().command!.draft as Feature & Record<string, unknown>;
const texts = (sel: string) => [...document.querySelectorAll(sel)].map((el) => el.textContent ?? '');
const button = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.right-panel button')].find((b) => b.textContent === label)!;
const labelled = (label: string) =>
  document.querySelector<HTMLButtonElement>(`.right-panel button[aria-label="${label}"]`);
const select = (label: string) => document.querySelector<HTMLSelectElement>(`select[aria-label="${label}"]`)!;
const selected = (label: string) => select(label).selectedOptions[0]?.textContent;

function choose(label: string, caption: string): void {
  const el = select(label);
  const opt = [...el.options].find((o) => o.textContent === caption);
  if (!opt) throw new Error(`${label} has no ${caption}: ${[...el.options].map((o) => o.textContent).join('|')}`);
  act(() => {
    el.value = opt.value;
    el.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

function typeInto(input: HTMLInputElement, text: string): void {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const field = (label: string) => document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;

/** A sketch with `n` point entities. */
const pointSketch = (id: string, n: number): SketchFeature =>
  sketchFeature(id, 0, {
    geom: Array.from({ length: n }, (_, i) => ({ id: `${id}p${i}`, k: 'point', a: [i * 10, 0], construction: false })),
  } as Partial<SketchFeature>);

function start(
  kind: CommandKind,
  features: Feature[] = [sketchFeature('s1', 1), extrude('e1', 's1')],
  units: LenUnit = 'mm',
) {
  act(() => {
    S().commit(features);
    useStore.setState({ result: resultWith(1), units });
  });
  act(() => S().startCommand(kind));
}

beforeEach(() => {
  resetStore();
  mount(<PropertyPanel />);
});
afterEach(unmount);

describe('thread choice', () => {
  const iso = (size: string, series = 'Coarse', cls = ''): ThreadChoice => ({ standard: 'iso', size, series, cls });

  it('shows the first class of the side when the stored class belongs to the other side', () => {
    expect(classOf(iso('M8', 'Coarse', '6g'), false)).toBe('6H');
    expect(classOf(iso('M8', 'Coarse', '6g'), true)).toBe('6g');
    expect(classOf(iso('M8'), true)).toBe('6g');
  });

  it('switching M10 coarse to ANSI keeps about the size: 3/8 UNC, 2A on a shaft', () => {
    const { spec, cls } = switchStandard(findThread('iso', 'M10')!, 'ansi', true);
    expect([spec.size, spec.series, cls]).toEqual(['3/8', 'UNC', '2A']);
  });

  it.each<[string, string, string | undefined, LenUnit, string, string]>([
    ['ansi', '1/4', 'UNC', 'mm', '20 TPI (1.27 mm)', '#7 (0.201 in)'],
    ['ansi', '1-1/8', '8UN', 'mm', '8 TPI (3.175 mm)', '1 (1 in)'],
    ['iso', 'M6', 'Coarse', 'mm', '1 mm', '5 mm'],
    ['iso', 'M6', 'Coarse', 'in', '1 mm', '0.1969 in'],
    ['iso', 'M10', 'Fine 1.25', 'mm', '1.25 mm', '8.75 mm'],
  ])('%s %s %s in a %s document: pitch "%s", drill "%s"', (standard, size, series, unit, pitch, drill) => {
    const spec = findThread(standard as 'iso', size, series)!;
    expect(pitchText(spec)).toBe(pitch);
    expect(drillText(spec, unit)).toBe(drill);
  });

  it('writes the picked row into a thread and reads it back the same way', () => {
    start('thread');
    expect(selected('Thread type')).toBe('ISO Metric profile');
    expect(selected('Size')).toBe('M1.6');
    choose('Size', 'M8');
    expect(d()).toMatchObject({ standard: 'iso', size: 'M8', series: 'Coarse', cls: '6g', pitch: 1.25 });
    expect(d().designation).toBe('M8x1.25-6g');
    choose('Designation', 'M8x1');
    expect(d()).toMatchObject({ series: 'Fine 1', pitch: 1, designation: 'M8x1-6g' });
    choose('Class', '4h');
    expect(d().cls).toBe('4h');
    choose('Thread type', 'ANSI Unified Screw Threads');
    expect(d()).toMatchObject({ standard: 'ansi', size: '5/16', series: 'UNC', cls: '2A' });
    expect(selected('Size')).toBe('5/16"');
    expect(texts('.thread-summary')).toEqual([summaryLine(findThread('ansi', '5/16', 'UNC')!, '2A', 'mm')]);
  });

  it('switching to an internal thread takes the first internal class of the current row', () => {
    start('thread');
    choose('Size', 'M10');
    fire(document.querySelector('button[aria-label="External thread (shaft)"]')!, 'click');
    expect(d()).toMatchObject({ external: false, size: 'M10', cls: '6H', designation: 'M10x1.5-6H' });
  });

  it.each<[string, Parameters<typeof threadChoiceOf>[0], string, string]>([
    ['a designation with class', { designation: 'M8x1.25-6g', radius: 4, external: true }, 'M8', 'M8x1.25'],
    ['a fine designation', { designation: 'M5x0.5', radius: 2.5, external: true }, 'M5', 'M5x0.5'],
    ['no known designation, internal', { designation: 'odd', radius: 4.25, external: false }, 'M10', 'M10x1.5'],
  ])('an older thread with %s gets its choice back', (_what, rec, size, name) => {
    start('thread');
    act(() => S().updateDraft(rec as Partial<Feature>));
    expect(selected('Size')).toBe(size);
    expect(selected('Designation')).toBe(name);
  });
});

describe('holes', () => {
  it.each<[LenUnit, string, number, string, string]>([
    ['mm', 'M6', 5, '6H', 'M6x1-6H'],
    ['in', '1/4', 0.201 * 25.4, '2B', '1/4-20 UNC-2B'],
  ])('Tapped in a %s document gives %s with its tap drill and first internal class', (unit, size, drill, cls, des) => {
    start('hole', [sketchFeature('s1', 1), extrude('e1', 's1')], unit);
    fire(button('Tapped'), 'click');
    expect(d().tap).toMatchObject({ size, cls, designation: des, length: 0, modeled: false });
    expect(d().diameter).toBeCloseTo(drill, 9);
    expect(texts('.num-row > span:first-child')).toContain('Tap drill Ø');
    expect(texts('.hint')).toContain(`= the hole depth · ${des}`);
    const [, tapSimple] = [...document.querySelectorAll('.right-panel button')].filter(
      (b) => b.textContent === 'Simple',
    );
    fire(tapSimple, 'click');
    expect(d().tap).toBeUndefined();
    expect(texts('.num-row > span:first-child')).toContain('Diameter');
  });

  it('a new thread row keeps the tap length and modelled flag', () => {
    start('hole');
    fire(button('Tapped'), 'click');
    typeInto(field('Thread depth'), '4');
    fire(document.querySelector('button[aria-label="Modeled (real helix, slower)"]')!, 'click');
    choose('Size', 'M8');
    expect(d().tap).toMatchObject({ size: 'M8', length: 4, modeled: true });
    expect(d().diameter).toBe(6.8);
  });

  it('Sketch points without a point sketch says so and keeps Click on face', () => {
    start('hole');
    fire(button('Sketch points'), 'click');
    expect(S().message).toEqual({ text: 'No sketch with points - add Point entities in a sketch', level: 'error' });
    expect(d().sketch).toBeUndefined();
    expect(button('Click on face').className).toBe('on');
  });

  it('Sketch points takes the last point sketch and empties the centres; Click on face clears it', () => {
    start('hole', [sketchFeature('s1', 1), extrude('e1', 's1'), pointSketch('p1', 2), pointSketch('p2', 3)]);
    act(() => S().updateDraft({ sketch: undefined, positions: [[1, 1, 1]] } as Partial<Feature>));
    fire(button('Sketch points'), 'click');
    expect(d()).toMatchObject({ sketch: 'p2', positions: [] });
    expect(texts('select[aria-label="Sketch"] option')).toEqual(['p1', 'p2']);
    fire(button('Click on face'), 'click');
    expect(d().sketch).toBeUndefined();
  });

  it('lists the centres: removing one leaves the others their ids, in order', () => {
    start('hole', [sketchFeature('s1', 1), extrude('e1', 's1')]);
    act(() =>
      S().updateDraft({
        sketch: undefined,
        positions: [
          [15, 15, 10],
          [40, 15, 10],
          [65, 15, 10],
        ],
        positionIds: ['k1', 'k2', 'k3'],
      } as Partial<Feature>),
    );
    fire(labelled('Remove center 1')!, 'click');
    expect(d()).toMatchObject({
      positions: [
        [40, 15, 10],
        [65, 15, 10],
      ],
      positionIds: ['k2', 'k3'],
    });
    // a single centre is the pick row alone
    fire(labelled('Remove center 2')!, 'click');
    expect(d()).toMatchObject({ positions: [[40, 15, 10]], positionIds: ['k2'] });
    expect(labelled('Remove center 1')).toBeNull();
  });

  it('metric presets set the clearance sizes', () => {
    start('hole');
    fire(button('M8'), 'click');
    expect(d()).toMatchObject({ diameter: 9, cbDiameter: 15, cbDepth: 8.6, csDiameter: 16.4, csAngle: 90 });
  });

  it('inch presets set the clearance sizes in millimetres with the 82° countersink', () => {
    start('hole', undefined, 'in');
    expect(button('M8')).toBeUndefined();
    expect(button('#10').title).toBe('#10 socket head cap screw (normal fit)');
    fire(button('#10'), 'click');
    expect(d()).toMatchObject({ diameter: 0.201 * 25.4, cbDiameter: 0.375 * 25.4, cbDepth: 0.19 * 25.4, csAngle: 82 });
  });
});

describe('pattern sources', () => {
  const features = () => [
    sketchFeature('s1', 1),
    extrude('e1', 's1'),
    extrude('e2', 's1'),
    extrude('e3', 's1', [0], { suppressed: true }),
  ];
  const boxes = () => [...document.querySelectorAll<HTMLInputElement>('.check-list input')];

  it('lists the unsuppressed features, never unchecks the last one, and Whole body empties the list', () => {
    start('patternRect', features());
    expect(texts('.check-list .check')).toEqual(['e1', 'e2']);
    expect(d().features).toEqual(['e2']);
    fire(boxes()[0], 'click');
    expect(d().features).toEqual(['e2', 'e1']);
    fire(boxes()[1], 'click');
    fire(boxes()[0], 'click');
    expect(d().features).toEqual(['e1']);
    fire(button('Whole body'), 'click');
    expect(d().features).toEqual([]);
    fire(button('Features'), 'click');
    expect(d().features).toEqual(['e2']);
  });

  it('a sweep as the last solid stays in the list although no box is checked', () => {
    const sweep = {
      id: 'w1',
      name: 'w1',
      type: 'sweep',
      sketch: 's1',
      regions: [0],
      path: { sketch: '', geom: [] },
      operation: 'new',
    } as Feature;
    start('mirror', [...features(), sweep]);
    expect(d().features).toEqual(['w1']);
    expect(button('Features').className).toBe('on');
    expect(boxes().map((b) => b.checked)).toEqual([false, false]);
  });

  it('mirror planes mark the origin plane the mirror plane lies on', () => {
    start('mirror', features());
    expect(texts('.seg button.on')).toContain('YZ');
    fire(button('XY'), 'click');
    expect(d()).toMatchObject({ origin: [0, 0, 0], normal: [0, 0, 1] });
    expect(document.querySelector('button[aria-label="Merge with original"]')).toBeNull();
    fire(button('Whole body'), 'click');
    expect(document.querySelector('button[aria-label="Merge with original"]')).not.toBeNull();
  });
});

describe('work planes', () => {
  const plane = (patch: Partial<WorkPlaneFeature> = {}): WorkPlaneFeature => ({
    id: 'w',
    name: 'w',
    type: 'workPlane',
    base: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] },
    offset: 5,
    plane: { origin: [0, 0, 5], xDir: [1, 0, 0], normal: [0, 0, 1] },
    ...patch,
  });

  it('refuses to turn about a line that does not lie in the base, and accepts one that does', () => {
    const angled = plane({ method: 'angle', offset: 0 });
    const z = remakePlane(angled, { axis: { origin: [0, 0, 0], dir: [0, 0, 1] } });
    expect(z).toEqual({
      error: 'The line to turn around must lie in (or run parallel to) the base face - pick another line or base',
    });
    const x = remakePlane(angled, { axis: { origin: [0, 0, 0], dir: [1, 0, 0] } });
    expect('patch' in x && x.patch.plane?.normal.map((v) => Math.round(v * 1e6) / 1e6)).toEqual([
      0, -0.707107, 0.707107,
    ]);
  });

  it('Angle resets the offset to 0; 3 Points empties the points and picks points', () => {
    const a = methodPatch(plane(), 'angle');
    expect(a && 'patch' in a && [a.patch.offset, a.pick]).toEqual([0, 'plane']);
    const p = methodPatch(plane(), '3points');
    expect(p && 'patch' in p && [p.patch.pts, p.patch.offset, p.pick]).toEqual([[], 0, 'point3d']);
    expect(methodPatch(plane(), 'offset')).toBeNull();
  });

  it('names an origin base by its normal, and not a moved one', () => {
    expect(baseName(plane())).toBe('XY');
    expect(baseName(plane({ base: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, -1, 0] } }))).toBe('XZ');
    expect(baseName(plane({ base: { origin: [0, 1, 0], xDir: [1, 0, 0], normal: [0, 1, 0] } }))).toBeNull();
  });

  it('in the dialog: XY after a face drops the face link; Flip side negates the offset, then the angle', () => {
    start('workPlane');
    act(() =>
      S().updateDraft({
        base: { origin: [0, 0, 7], xDir: [1, 0, 0], normal: [0, 0, 1] },
        baseSrc: { el: 'face', body: 0, p: [0, 0, 7] },
      } as Partial<Feature>),
    );
    expect(texts('.pick-count')).toEqual(['face / plane']);
    fire(button('XY'), 'click');
    expect(d().baseSrc).toBeUndefined();
    expect(d().plane).toMatchObject({ origin: [0, 0, 20] });
    expect(texts('.pick-count')).toEqual(['XY plane']);
    fire(button('Flip side'), 'click');
    expect(d().offset).toBe(-20);
    fire(button('Angle'), 'click');
    expect(d()).toMatchObject({ method: 'angle', offset: 0 });
    expect(S().command!.pick).toBe('plane');
    fire(button('X'), 'click');
    expect(d().axis).toEqual({ origin: [0, 0, 0], dir: [1, 0, 0] });
    fire(button('Flip side'), 'click');
    expect(d().angle).toBe(-45);
  });
});

describe('3D sketch constraints', () => {
  const pts = (): [number, number, number][] => [
    [0, 0, 0],
    [10, 1, 0],
    [10, 10, 0],
    [0, 10, 5],
  ];
  const sk = () => ({ id: 'k', name: 'k', type: 'sketch3d' as const, points: pts(), constraints: [] });

  it('a toggle adds a constraint and removes it again; one axis per segment', () => {
    const x = toggleConstraint([], 'axisX', 0);
    expect(x.map((c) => [c.kind, c.a])).toEqual([['axisX', 0]]);
    const y = toggleConstraint(x, 'axisY', 0);
    expect(y.map((c) => [c.kind, c.a])).toEqual([['axisY', 0]]);
    expect(toggleConstraint(y, 'axisY', 0)).toEqual([]);
    expect(x[0].id.startsWith('c3')).toBe(true);
  });

  it('stores the solved points with the list, and refuses a conflicting list', () => {
    const patch = withConstraints(sk(), [{ id: 'a', kind: 'axisX', a: 0 }])!;
    expect(patch.points![1][1]).toBeCloseTo(patch.points![0][1], 6);
    const conflict = withConstraints(sk(), [
      { id: 'a', kind: 'axisX', a: 0 },
      { id: 'b', kind: 'axisY', a: 0 },
      { id: 'c', kind: 'length', a: 0, value: 5 },
      { id: 'd', kind: 'parallel', a: 0, b: 1 },
      { id: 'e', kind: 'perpendicular', a: 0, b: 1 },
    ]);
    expect(conflict).toBeNull();
  });

  it('in the dialog: a length of 0 is refused; a relation of a segment with itself cannot be added', () => {
    start('sketch3d');
    act(() => S().updateDraft({ points: pts() } as Partial<Feature>));
    const s1 = field('Length of S1');
    typeInto(s1, '0');
    act(() => {
      s1.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    expect(S().message).toEqual({ text: 'Enter a positive length', level: 'error' });
    const add = button('Add');
    expect(add.disabled).toBe(false);
    const [, , second] = [...document.querySelectorAll<HTMLSelectElement>('.sk3-constraints select')];
    act(() => {
      second.value = '0';
      second.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(button('Add').disabled).toBe(true);
  });

  it('Remove last point drops the point and the constraints on its segment', () => {
    start('sketch3d');
    act(() =>
      S().updateDraft({
        points: pts(),
        constraints: [
          { id: 'a', kind: 'length', a: 2, value: 5 },
          { id: 'b', kind: 'axisX', a: 0 },
        ],
      } as Partial<Feature>),
    );
    fire(button('Remove last point'), 'click');
    expect(d().points).toHaveLength(3);
    expect(d().constraints).toEqual([{ id: 'b', kind: 'axisX', a: 0 }]);
  });
});

describe('sheet metal', () => {
  it('the face dialog writes its numbers into the sheet settings, which stay after Cancel', () => {
    start('smFace');
    typeInto(field('Thickness'), '3');
    expect(d().thickness).toBe(3);
    expect(S().sheet.thickness).toBe(3);
    act(() => S().cancelCommand());
    act(() => S().startCommand('smContour'));
    expect(d().thickness).toBe(3);
  });

  it('a hem shows twice its bend radius as the gap and stores half the typed gap', () => {
    start('smFlange');
    act(() => S().updateDraft({ angle: 180, length: 10, hem: true, bendRadius: 0.5 } as Partial<Feature>));
    expect(field('Gap').value).toBe('1');
    expect(field('Angle')).toBeNull();
    typeInto(field('Gap'), '2');
    expect(d().bendRadius).toBe(1);
  });

  it('a flange without a bend radius shows the sheet one and stores a typed one', () => {
    start('smFlange');
    expect(d().bendRadius).toBeUndefined();
    expect(field('Bend radius').value).toBe('2');
    typeInto(field('Bend radius'), '1.5');
    expect(d().bendRadius).toBe(1.5);
  });

  it('a lofted flange picks its second rail from its row and shows middle rails only when there are some', () => {
    start('smLoft');
    const rows = () => texts('.pick-row .pick-label');
    expect(rows()).toEqual(['Rail 1', 'Rail 2']);
    expect(document.querySelector('.pick-row.active .pick-label')?.textContent).toBe('Rail 1');
    fire([...document.querySelectorAll('.pick-row')][1], 'click');
    expect(d().rail).toBe(2);
    expect(document.querySelector('.pick-row.active .pick-label')?.textContent).toBe('Rail 2');
    act(() => S().updateDraft({ mids: [{ sketch: 's1', geom: [] }] } as Partial<Feature>));
    expect(rows()).toEqual(['Rail 1', 'Middle rails', 'Rail 2']);
  });
});
