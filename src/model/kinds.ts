// One row per feature kind: everything the front end knows of a kind, read by the browser, the ribbon, the
// icons, the tool tips and their pictures, the commands, their default drafts and their dialogs' presets.
// Adding a kind is adding its row here.
import type { FeatureOf, FeatureType, HoleFeature, LenUnit } from './types';
import { axisFromRefs } from './planes';
import { box, circlePath, cube, dot } from './iconPaths';
import { INCH_SCREW_PRESETS, METRIC_SCREW_PRESETS, type ScrewPreset } from './threads';
import {
  autoAxis,
  defaultedStep,
  edgeStep,
  faceStep,
  featuresStep,
  field,
  fineStep,
  pathCount,
  profileStep,
  sameValue,
  surfaceSteps,
  surfaceValues,
  type KindSteps,
  type PickMode,
} from './toolSteps';
import {
  holeFields,
  last,
  oneRegionOf,
  patternDirections,
  pointCount,
  sketchAxis,
  sketches,
  solidNormal,
  workPlaneFields,
  type DraftFields,
} from './draftFields';

export type { PickMode } from './toolSteps';

/** Every feature kind that runs as a command with a draft. */
export type CommandKind = Exclude<FeatureType, 'sketch' | 'import' | 'derive' | 'meshSolid' | 'form'>;

/**
 * What a pick in the 3D view does to a command's draft, named per pick mode in the kind's row; the
 * viewport holds one handler per name.
 */
export type PickRule =
  /** Toggle a profile of the draft's sketch, or move to the picked one's sketch. */
  | 'regions'
  /** Toggle a loft section. */
  | 'sections'
  /** The curves of the active rail of a lofted flange. */
  | 'rails'
  /** The curves of a sketch path. */
  | 'path'
  /** The curves of a sketch path, or a whole 3D sketch. */
  | 'path3d'
  /** Sketch curves, open ones too, for a surface. */
  | 'curves'
  /** A thread on the picked cylinder. */
  | 'thread'
  /** Append a point of a 3D sketch. */
  | 'points3d'
  /** The one point of a work point. */
  | 'point'
  /** The three points of a work plane. */
  | 'plane3'
  /** The axis of a circular pattern. */
  | 'patternAxis'
  /** The references of a work axis. */
  | 'axisRefs'
  /** The fixed plane of a face draft. */
  | 'fixedPlane'
  /** A sketch line as the axis to turn around. */
  | 'sketchAxis'
  /** One edge. */
  | 'edge'
  /** Toggle edges. */
  | 'edges'
  /** The body to move. */
  | 'moveBody'
  /** Toggle surface bodies. */
  | 'stitchBodies'
  /** Toggle faces. */
  | 'faces'
  /** A hole centre on a planar face. */
  | 'holeCentre'
  /** The base plane of a work plane, or the line it turns around. */
  | 'workPlane'
  /** The mirror plane. */
  | 'mirrorPlane'
  /** The split plane. */
  | 'splitPlane';

/** A tool tip's pictures: before and after ("ab") or the result alone ("b"). */
export type TipKind = 'ab' | 'b';

/** A tool tip's texts: what the tool does and, for most, how to use it. */
export interface ToolInfo {
  what: string;
  how?: string;
}

/**
 * A button of the kind on a ribbon tab: its panel, its column and its place in that column (a column
 * with one button shows it large, with more as a stack of small ones). Without an `action` the button
 * starts the kind's command; the actions are the shell's own ways in (see `ribbonPanels`).
 */
export interface RibbonPlace {
  tab: 'model' | 'surface' | 'sheet';
  panel: string;
  at: [column: number, row: number];
  label: string;
  key?: string;
  /** Another icon than the kind's own. */
  icon?: string;
  action?: 'sketch' | 'surface' | 'hem' | 'derive' | 'import' | 'form';
}

interface Row {
  /** The display label (`FEATURE_LABEL`); new features are named after it. */
  label: string;
  /** The icon in the browser, the timeline and, unless a place says otherwise, the ribbon. */
  icon: string;
  /**
   * The drawing of `icon` (SVG path texts on a 24 × 24 grid), when the kind brings it; a kind without one
   * borrows a drawing of the shell's set or of another kind.
   */
  art?: string[];
  /** The tool tip's pictures: before and after ("ab") or the result alone ("b"); none when not given. */
  tipPicture?: TipKind;
  /** The browser folder; features when not given. */
  folder?: 'sketches' | 'construction';
  tip?: ToolInfo;
  /** The first pick mode when an existing feature is edited ("none" when not given). */
  editPick?: PickMode;
  /** Picks land on the part as it was before the command, which then gets a base rebuild. */
  pickOnBase?: true;
  /** The command may start on a part without bodies. */
  emptyPart?: true;
  /** The command needs a sketch among the active features. */
  needsSketch?: true;
  /** The command's plane picks need the origin planes on screen. */
  originPlanes?: true;
  /** A feature patterns and mirrors copy by default. */
  makesSolid?: true;
  /** The draft is not complete until a profile (a region) is picked, unless it makes a surface. */
  needsProfile?: true;
  ribbon?: RibbonPlace[];
  /** What a pick does to the draft in each pick mode the command has. */
  picks?: Partial<Record<PickMode, PickRule>>;
}

/** A button of the kind's dialog that sets several values of the draft at once (a standard size). */
export interface KindPreset<T> {
  label: string;
  title?: string;
  values: Partial<T>;
}

/** A command kind's row also says how its draft starts: the first pick mode and the draft's fields. */
export type KindRow<K extends FeatureType = FeatureType> = Row &
  (K extends CommandKind
    ? {
        draft: { pick: PickMode; fields: DraftFields };
        /** The tool card's input steps and values text; without it, no steps and "Set the values in the panel". */
        card?: KindSteps<FeatureOf<K>>;
        /** The preset buttons its dialog offers in a document of each unit. */
        presets?: Readonly<Record<LenUnit, readonly KindPreset<FeatureOf<K>>[]>>;
      }
    : { draft?: never; card?: never; presets?: never });

/** A cap screw's clearance hole as hole values in millimetres, from a table whose unit is `perUnit` millimetres. */
const screwHole = (s: ScrewPreset, perUnit: number, csAngle: number): Partial<HoleFeature> => ({
  diameter: s.clearance * perUnit,
  cbDiameter: s.cbDiameter * perUnit,
  cbDepth: s.cbDepth * perUnit,
  csDiameter: s.csDiameter * perUnit,
  csAngle,
});

export const FEATURE_KINDS: { readonly [K in FeatureType]: KindRow<K> } = {
  sketch: {
    label: 'Sketch',
    icon: 'sketch',
    folder: 'sketches',
    ribbon: [
      { tab: 'model', panel: 'Sketch', at: [0, 0], label: 'Start 2D Sketch', key: 'S', action: 'sketch' },
      { tab: 'sheet', panel: 'Sketch', at: [0, 0], label: 'Start 2D Sketch', key: 'S', action: 'sketch' },
    ],
  },
  sketch3d: {
    label: '3D Sketch',
    icon: 'sketch3d',
    art: ['M12 3l8 4.5v9L12 21l-8-4.5v-9z', 'M7 16l3-6 4 3 3-6', dot(7, 16), dot(10, 10), dot(14, 13), dot(17, 7)],
    tipPicture: 'ab',
    folder: 'sketches',
    tip: {
      what: 'Draws lines through points in space, for paths of sweeps and pipes.',
      how: 'Click points in the view or type their coordinates · Enter to finish.',
    },
    draft: { pick: 'point3d', fields: () => ({ points: [] }) },
    editPick: 'point3d',
    emptyPart: true,
    picks: { point3d: 'points3d' },
    card: {
      steps: (c) => [
        {
          label: 'Click points (on the model or in space)',
          pick: 'point3d',
          done: c.draft.points.length >= 2,
          count: c.draft.points.length,
          unit: 'points',
          stay: true,
          hint: 'Points in space lie on the X / Y / Z plane facing you, through the last point  ·  rotate the view to go up / down',
        },
        {
          label: 'Edit: click a point and drag its arrows  ·  Delete removes it  ·  constraints in the panel',
          pick: 'edit3d',
        },
      ],
    },
    ribbon: [{ tab: 'model', panel: 'Sketch', at: [1, 0], label: 'Start 3D Sketch' }],
  },
  extrude: {
    label: 'Extrusion',
    icon: 'extrude',
    art: [box(4, 14, 12, 6), 'M16 14l4-4v6l-4 4', 'M4 14l4-4h12', 'M10 8V3M8 5l2-2 2 2'],
    tipPicture: 'ab',
    tip: {
      what: 'Pushes a closed sketch profile straight out into a solid - or cuts it into one.',
      how: 'Click the profile area(s) to extrude · set the distance or drag the arrow · choose Join / Cut / Intersect.',
    },
    draft: {
      pick: 'region',
      fields: (c) => {
        const picked = c.ctx.selection
          .filter((s) => s.kind === 'region' && s.sketch === c.sk?.id && s.index != null)
          .map((s) => s.index!);
        return {
          sketch: c.skId,
          regions: picked.length ? picked : c.oneRegion,
          distance: 10,
          distance2: 10,
          direction: 'one',
          through: false,
          reverse: false,
          operation: c.op,
        };
      },
    },
    editPick: 'region',
    emptyPart: true,
    needsSketch: true,
    makesSolid: true,
    needsProfile: true,
    picks: { region: 'regions', curves: 'curves' },
    card: {
      steps: (c) => (c.draft.surface ? surfaceSteps(c) : [profileStep(c, 'Click the profile(s) to extrude')]),
      values: (c) =>
        c.draft.surface
          ? surfaceValues('extrude')
          : 'Set the distance (type it or drag the arrow), taper, direction and Join / Cut / New body',
    },
    ribbon: [
      { tab: 'model', panel: 'Create', at: [0, 0], label: 'Extrude', key: 'E' },
      { tab: 'surface', panel: 'Create', at: [0, 0], label: 'Extrude', action: 'surface' },
    ],
  },
  revolve: {
    label: 'Revolution',
    icon: 'revolve',
    art: ['M12 3v18', 'M6 7a8 3 0 1 0 12 0', 'M18 7l-1-2M18 7l-2 1', box(13, 10, 5, 8)],
    tipPicture: 'ab',
    tip: {
      what: 'Spins a closed sketch profile around an axis into a solid of revolution.',
      how: 'Click the profile area(s) · pick the axis (a sketch line, work axis or model edge) · set the angle.',
    },
    draft: {
      pick: 'region',
      fields: (c) => ({
        sketch: c.skId,
        regions: c.oneRegion,
        axis: sketchAxis(c.sk, (g) => !!g.construction),
        angle: 360,
        reverse: false,
        operation: c.op,
      }),
    },
    editPick: 'region',
    emptyPart: true,
    needsSketch: true,
    makesSolid: true,
    needsProfile: true,
    picks: { region: 'regions', axis: 'sketchAxis', curves: 'curves' },
    card: {
      steps: (c) =>
        c.draft.surface
          ? surfaceSteps(c)
          : [
              profileStep(c, 'Click the profile to turn'),
              {
                label: 'Click the axis line',
                pick: 'axis',
                done: !!c.draft.axis,
                ...(autoAxis(c) ? { auto: 'found a line automatically - click a centreline to change it' } : {}),
                hint: 'Click a sketch line to turn around (a centreline is best)',
              },
            ],
      values: (c) =>
        c.draft.surface ? surfaceValues('revolve') : 'Set the angle (360° = full turn) and Join / Cut / New body',
    },
    ribbon: [
      { tab: 'model', panel: 'Create', at: [1, 0], label: 'Revolve', key: 'R' },
      { tab: 'surface', panel: 'Create', at: [1, 0], label: 'Revolve', action: 'surface' },
    ],
  },
  loft: {
    label: 'Loft',
    icon: 'loft',
    art: ['M4 18h10l4-3H8z', 'M7 7h8l2-2H9z', 'M4 18L7 7M14 18l1-11M18 15l-1-10'],
    tipPicture: 'ab',
    tip: {
      what: 'Blends a smooth solid through two or more profiles on different planes.',
      how: 'Click the profiles in order, one per sketch · reorder them in the list if needed.',
    },
    draft: { pick: 'region', fields: (c) => ({ sections: [], ruled: false, operation: c.op }) },
    editPick: 'region',
    emptyPart: true,
    makesSolid: true,
    picks: { region: 'sections' },
    card: {
      steps: (c) => [
        {
          label: 'Click the sections in order (at least 2)',
          pick: 'region',
          done: c.draft.sections.length >= 2,
          count: c.draft.sections.length,
          unit: 'sections',
          hint: 'Each section is a closed shape on its own sketch / plane  ·  click them in order  ·  Ctrl+click removes',
        },
      ],
      values: 'Choose smooth or ruled, and Join / Cut / New body',
    },
    ribbon: [
      { tab: 'model', panel: 'Create', at: [2, 0], label: 'Loft' },
      { tab: 'surface', panel: 'Create', at: [2, 1], label: 'Loft', action: 'surface' },
    ],
  },
  sweep: {
    label: 'Sweep',
    icon: 'sweep',
    art: ['M4 18c4 0 5-12 16-12', circlePath(6, 16, 2.5), 'M17 4l3 2-2 3'],
    tipPicture: 'ab',
    tip: {
      what: 'Moves a profile along a path to make a solid that follows the path.',
      how: 'Click the profile area · then click the path curves in another sketch.',
    },
    draft: {
      pick: 'region',
      fields: (c) => {
        const sk = last(sketches(c.ctx.features).filter((s) => s.regions.length > 0));
        return { sketch: sk?.id ?? '', regions: oneRegionOf(sk), path: { sketch: '', geom: [] }, operation: c.op };
      },
    },
    editPick: 'region',
    emptyPart: true,
    needsSketch: true,
    makesSolid: true,
    needsProfile: true,
    picks: { region: 'regions', path: 'path3d', curves: 'curves' },
    card: {
      steps: (c) => {
        if (c.draft.surface) return surfaceSteps(c);
        const { n, sketch3d } = pathCount(c, c.draft.path);
        return [
          profileStep(c, 'Click the profile (cross-section)'),
          {
            label: 'Click the path',
            pick: 'path',
            done: c.draft.path.geom.length > 0 || sketch3d,
            count: n,
            unit: sketch3d ? '3D sketch' : 'curves',
            hint: 'Click the lines / arcs of the path sketch, or a 3D sketch, the profile runs along',
          },
        ];
      },
      values: (c) => (c.draft.surface ? surfaceValues('sweep') : 'Choose Join / Cut / New body'),
    },
    ribbon: [
      { tab: 'model', panel: 'Create', at: [2, 1], label: 'Sweep' },
      { tab: 'surface', panel: 'Create', at: [2, 0], label: 'Sweep', action: 'surface' },
    ],
  },
  patch: {
    label: 'Patch',
    icon: 'fillHoles',
    draft: {
      pick: 'region',
      fields: (c) => {
        const sk = last(sketches(c.ctx.features).filter((s) => s.regions.length > 0));
        return { sketch: sk?.id ?? '', regions: oneRegionOf(sk) };
      },
    },
    editPick: 'region',
    emptyPart: true,
    picks: { region: 'regions' },
    card: {
      steps: (c) => [profileStep(c, 'Click the closed profile(s) to fill')],
      values: 'A flat surface fills each profile',
    },
    ribbon: [{ tab: 'surface', panel: 'Create', at: [2, 2], label: 'Patch' }],
  },
  stitch: {
    label: 'Stitch',
    icon: 'combine',
    draft: {
      pick: 'face',
      fields: (c) => {
        const bodies: number[] = [];
        for (const s of c.ctx.selection) {
          if (s.kind !== 'face' || s.body == null || bodies.includes(s.body)) continue;
          if (c.ctx.bodies[s.body]?.surface) bodies.push(s.body);
        }
        return { bodies, tolerance: 0.01 };
      },
    },
    editPick: 'face',
    picks: { face: 'stitchBodies' },
    card: {
      steps: (c) => [
        {
          label: 'Click the surface bodies to stitch (at least 2)',
          pick: 'face',
          done: c.draft.bodies.length >= 2,
          count: c.draft.bodies.length,
          unit: 'bodies',
          hint: 'Click each surface  ·  click again removes  ·  a closed result becomes a solid',
        },
      ],
      values: 'Tolerance: gaps smaller than this are closed',
    },
    ribbon: [{ tab: 'surface', panel: 'Modify', at: [0, 0], label: 'Stitch' }],
  },
  pipe: {
    label: 'Pipe',
    icon: 'pipe',
    art: ['M3 17c5 0 6-10 12-10h6', 'M3 13c4 0 5-10 12-10h6', 'M21 3v4'],
    tip: {
      what: 'Runs a round tube of a given diameter along a path.',
      how: 'Click the path curves · set the outer diameter and, for a hollow pipe, the wall.',
    },
    draft: {
      pick: 'path',
      fields: (c) => ({
        path: { sketch: last(c.ctx.features.filter((f) => f.type === 'sketch3d'))?.id ?? '', geom: [] },
        diameter: 20,
        thickness: 2,
        operation: c.op,
      }),
    },
    editPick: 'path',
    emptyPart: true,
    makesSolid: true,
    picks: { path: 'path3d' },
    card: {
      steps: (c) => {
        const { n } = pathCount(c, c.draft.path);
        const none = !c.draft.path.geom.length;
        return [
          {
            label: 'Click the path',
            pick: 'path',
            done: n > 0 || !!c.draft.path.sketch,
            count: n,
            ...(c.draft.path.sketch && none ? { auto: 'using the last 3D sketch' } : {}),
            hint: 'Click the lines / arcs (or 3D sketch) the pipe follows',
          },
        ];
      },
      values: 'Set the outer diameter and the wall (0 = solid rod)',
    },
    ribbon: [{ tab: 'model', panel: 'Create', at: [3, 0], label: 'Pipe' }],
  },
  coil: {
    label: 'Coil',
    icon: 'coil',
    art: ['M6 5a6 2 0 0 0 12 0', 'M6 5c0 3 12 3 12 6s-12 3-12 6 12 3 12 3', 'M6 17a6 2 0 0 0 12 0'],
    tipPicture: 'ab',
    tip: {
      what: 'Winds a profile around an axis into a spring or helix.',
      how: 'Click the profile area · pick the axis · set the pitch and the number of turns.',
    },
    draft: {
      pick: 'region',
      fields: (c) => ({
        sketch: c.skId,
        regions: c.oneRegion,
        axis: sketchAxis(c.sk, (g) => !!(g.axis || g.construction)),
        pitch: 10,
        turns: 5,
        clockwise: false,
        reverse: false,
        operation: c.op,
      }),
    },
    editPick: 'region',
    emptyPart: true,
    needsSketch: true,
    makesSolid: true,
    needsProfile: true,
    picks: { region: 'regions', axis: 'sketchAxis' },
    card: {
      steps: (c) => [
        profileStep(c, 'Click the profile (wire cross-section)'),
        {
          label: 'Click the axis line',
          pick: 'axis',
          done: !!c.draft.axis,
          ...(autoAxis(c) ? { auto: 'found a line automatically' } : {}),
          hint: 'Click the sketch line the coil winds around',
        },
      ],
      values: 'Set pitch, turns and direction',
    },
    ribbon: [{ tab: 'model', panel: 'Create', at: [2, 2], label: 'Coil' }],
  },
  rib: {
    label: 'Rib',
    icon: 'rib',
    art: [box(3, 15, 18, 5), box(10, 5, 4, 10)],
    tipPicture: 'ab',
    tip: {
      what: 'Adds a thin web of material from an open sketch line to the part.',
      how: 'Click the open sketch curve · set the thickness · flip the direction towards the part.',
    },
    draft: { pick: 'path', fields: (c) => ({ body: 0, path: { sketch: c.skId, geom: [] }, thickness: 3 }) },
    editPick: 'path',
    needsSketch: true,
    picks: { path: 'path' },
    card: {
      steps: (c) => [
        {
          label: 'Click the rib line(s)',
          pick: 'path',
          done: true,
          count: c.draft.path.geom.length,
          ...(c.draft.path.geom.length ? {} : { auto: 'all open lines of the sketch' }),
          hint: 'Click the open sketch lines the rib follows',
        },
      ],
      values: 'Set the thickness',
    },
    ribbon: [{ tab: 'model', panel: 'Create', at: [3, 2], label: 'Rib' }],
  },
  emboss: {
    label: 'Emboss',
    icon: 'emboss',
    art: [box(3, 12, 18, 8), 'M7 12V8h4v4M13 12V6h4v6'],
    tipPicture: 'ab',
    tip: {
      what: 'Raises or engraves a sketch profile or text on a face.',
      how: 'Click the profile or text area · set the depth · choose Emboss or Engrave.',
    },
    draft: {
      pick: 'region',
      fields: (c) => ({ sketch: c.skId, regions: c.solidRegions, depth: 1, engrave: false, reverse: false, body: 0 }),
    },
    editPick: 'region',
    needsSketch: true,
    makesSolid: true,
    needsProfile: true,
    picks: { region: 'regions' },
    card: {
      steps: (c) => [
        profileStep(c, 'Click the text / shape to emboss', 'Click the text or closed shape  ·  Ctrl+click removes'),
      ],
      values: 'Set the depth, emboss or engrave',
    },
    ribbon: [{ tab: 'model', panel: 'Create', at: [4, 0], label: 'Emboss' }],
  },
  derive: {
    label: 'Derived Part',
    icon: 'derive',
    art: [...cube, 'M16 2h6v6', 'M22 2l-6 6'],
    tip: { what: 'Brings the bodies of another part file or a STEP file into this part.' },
    ribbon: [{ tab: 'model', panel: 'Create', at: [4, 1], label: 'Derive', action: 'derive' }],
  },
  fillet: {
    label: 'Fillet',
    icon: 'fillet',
    art: ['M4 20V10a6 6 0 0 1 6-6h10', 'M4 20h16V4', 'M4 10h6V4'],
    tipPicture: 'ab',
    tip: {
      what: 'Rounds the picked edges with a given radius.',
      how: 'Click the edges to round · set the radius or drag the arrow.',
    },
    draft: { pick: 'edge', fields: (c) => ({ radius: 2, edges: c.edges }) },
    editPick: 'edge',
    pickOnBase: true,
    picks: { edge: 'edges' },
    card: { steps: (c) => [edgeStep(c, 'Click the edges to round')], values: 'Set the radius' },
    ribbon: [
      { tab: 'model', panel: 'Modify', at: [1, 0], label: 'Fillet', key: 'F' },
      { tab: 'sheet', panel: 'Modify', at: [1, 0], label: 'Corner Round' },
    ],
  },
  chamfer: {
    label: 'Chamfer',
    icon: 'chamfer',
    art: ['M4 20V10l6-6h10', 'M4 20h16V4', 'M4 10l6-6'],
    tipPicture: 'ab',
    tip: {
      what: 'Bevels the picked edges with a flat cut.',
      how: 'Click the edges to bevel · set the distance.',
    },
    draft: { pick: 'edge', fields: (c) => ({ distance: 1, edges: c.edges }) },
    editPick: 'edge',
    pickOnBase: true,
    picks: { edge: 'edges' },
    card: { steps: (c) => [edgeStep(c, 'Click the edges to chamfer')], values: 'Set the distance' },
    ribbon: [
      { tab: 'model', panel: 'Modify', at: [2, 0], label: 'Chamfer', key: 'C' },
      { tab: 'sheet', panel: 'Modify', at: [1, 1], label: 'Corner Chamfer' },
    ],
  },
  shell: {
    label: 'Shell',
    icon: 'shell',
    art: ['M4 7l8-4 8 4v10l-8 4-8-4z', 'M7 8.5l5-2.5 5 2.5v7l-5 2.5-5-2.5z'],
    tipPicture: 'ab',
    tip: {
      what: 'Hollows a solid out into walls of even thickness, leaving the picked faces open.',
      how: 'Click the faces to remove · set the wall thickness.',
    },
    draft: { pick: 'face', fields: (c) => ({ thickness: 2, faces: c.faces }) },
    editPick: 'face',
    pickOnBase: true,
    picks: { face: 'faces' },
    card: {
      steps: (c) => [
        faceStep(
          c,
          'Click the face(s) to leave open',
          'Click the face that should be open (e.g. the top)  ·  none picked = closed hollow part',
          true,
        ),
      ],
      values: 'Set the wall thickness',
    },
    ribbon: [{ tab: 'model', panel: 'Modify', at: [3, 0], label: 'Shell' }],
  },
  draft: {
    label: 'Face Draft',
    icon: 'draft',
    art: ['M6 20L9 4h8l1 16z', 'M12 4v16', 'M15 8l3-1'],
    tipPicture: 'ab',
    tip: {
      what: 'Tilts faces by an angle so the part can leave a mould.',
      how: 'Click the faces to tilt · pick the fixed plane that sets the pull direction · set the angle.',
    },
    draft: {
      pick: 'face',
      fields: () => ({ faces: [], pull: [0, 1, 0], angle: 3, fixedOrigin: [0, 0, 0], fixedNormal: [0, 1, 0] }),
    },
    editPick: 'face',
    pickOnBase: true,
    originPlanes: true,
    picks: { face: 'faces', fixedPlane: 'fixedPlane' },
    card: {
      steps: (c) => [
        faceStep(c, 'Click the faces to taper', 'Click the side walls that should get the draft angle'),
        defaultedStep(
          c,
          {
            label: 'Click the fixed plane (hinge)',
            pick: 'fixedPlane',
            hint: 'Click the face / plane that keeps its size  ·  the pull goes along its normal',
          },
          ['fixedOrigin', 'fixedNormal'],
          'default: the ground plane',
        ),
      ],
      values: 'Set the draft angle',
    },
    ribbon: [{ tab: 'model', panel: 'Modify', at: [3, 1], label: 'Draft' }],
  },
  thread: {
    label: 'Thread',
    icon: 'thread',
    art: ['M8 3v18M16 3v18', 'M8 5l8 2M8 9l8 2M8 13l8 2M8 17l8 2'],
    tipPicture: 'ab',
    tip: {
      what: 'Puts a modelled or cosmetic thread on a cylindrical face.',
      how: 'Click a cylindrical face · choose the thread size · set the length or use the full length.',
    },
    draft: {
      pick: 'cylinder',
      fields: () => ({
        body: 0,
        origin: [0, 0, 0],
        axis: [0, 0, 1],
        radius: 0,
        pitch: 1.25,
        length: 10,
        external: true,
        modeled: false,
        designation: '',
      }),
    },
    editPick: 'cylinder',
    pickOnBase: true,
    picks: { cylinder: 'thread' },
    card: {
      steps: (c) => [
        {
          label: 'Click the cylindrical face',
          pick: 'cylinder',
          done: c.draft.radius > 0,
          hint: 'Click the round face of a shaft (external) or a hole (internal)',
        },
      ],
      values: 'Pick the size / pitch and the length',
    },
    ribbon: [{ tab: 'model', panel: 'Modify', at: [3, 2], label: 'Thread' }],
  },
  split: {
    label: 'Split',
    icon: 'split',
    art: [box(4, 4, 16, 16), 'M2 14L22 10', 'F:M4 14.5V20h16v-9.5z'],
    tipPicture: 'ab',
    tip: {
      what: '3D: cuts a body or faces in two with a plane. In a sketch: splits a curve where it crosses another.',
      how: 'Click the splitting plane, then the body.',
    },
    draft: { pick: 'plane', fields: () => ({ body: 0, origin: [0, 0, 0], normal: [1, 0, 0], keep: 'both' }) },
    editPick: 'plane',
    pickOnBase: true,
    originPlanes: true,
    picks: { plane: 'splitPlane' },
    card: {
      steps: (c) => [
        defaultedStep(
          c,
          {
            label: 'Click the split plane / face',
            pick: 'plane',
            hint: 'Click an origin plane, work plane or flat face to cut the part with',
          },
          ['origin', 'normal'],
          'default: the YZ plane',
        ),
      ],
      values: 'Choose which side(s) to keep',
    },
    ribbon: [{ tab: 'model', panel: 'Modify', at: [4, 0], label: 'Split' }],
  },
  combine: {
    label: 'Combine',
    icon: 'combine',
    art: [circlePath(9, 12, 6), circlePath(15, 12, 6)],
    tipPicture: 'ab',
    tip: {
      what: 'Joins, cuts or intersects one body with others.',
      how: 'Click the base body · then the tool bodies · choose Join / Cut / Intersect.',
    },
    draft: { pick: 'none', fields: () => ({ base: 0, tools: [1], operation: 'join', keepTools: false }) },
    pickOnBase: true,
    card: {
      steps: () => [{ label: 'Choose the base part and the tool part(s) in the panel', done: true }],
      values: 'Choose Join / Cut / Intersect',
    },
    ribbon: [{ tab: 'model', panel: 'Modify', at: [4, 1], label: 'Combine' }],
  },
  moveBody: {
    label: 'Move Bodies',
    icon: 'move',
    tipPicture: 'ab',
    tip: { what: 'Moves or rotates whole bodies without changing their shape.' },
    draft: {
      pick: 'face',
      fields: (c) => ({
        body: c.ctx.selection.find((s) => s.body != null)?.body ?? 0,
        translate: [0, 0, 0],
        rotateAxis: [0, 0, 1],
        rotateOrigin: [0, 0, 0],
        angle: 0,
        copy: false,
      }),
    },
    pickOnBase: true,
    picks: { face: 'moveBody' },
    card: {
      steps: (c) => [
        {
          label: 'Click the part to move',
          pick: 'face',
          done: true,
          ...(c.start && field(c.start, 'body') === c.draft.body
            ? { auto: 'body 1 is preselected - click another part to change' }
            : {}),
          hint: 'Click any face of the part',
        },
        {
          label: 'Drag an arrow (along X / Y / Z) or a square (in a plane)',
          done:
            !!c.start &&
            (!sameValue(field(c.start, 'translate'), c.draft.translate) || field(c.start, 'angle') !== c.draft.angle),
        },
      ],
      values: (c) => `Or type the distances / rotation  ·  Shift while dragging = ${fineStep(c.unit)} steps`,
    },
    ribbon: [{ tab: 'model', panel: 'Modify', at: [4, 2], label: 'Move Body' }],
  },
  thicken: {
    label: 'Thicken/Offset',
    icon: 'thicken',
    art: ['M3 9c6-4 12-4 18 0', 'M3 15c6-4 12-4 18 0', 'M12 6v7'],
    tipPicture: 'ab',
    tip: {
      what: 'Gives faces or a surface a thickness, or offsets them into a new surface.',
      how: 'Click the faces · set the distance · choose Thicken or Offset.',
    },
    draft: { pick: 'face', fields: (c) => ({ faces: c.faces, body: 0, distance: 2, mode: 'face' }) },
    editPick: 'face',
    pickOnBase: true,
    picks: { face: 'faces' },
    card: {
      steps: (c) =>
        c.draft.mode === 'body'
          ? [{ label: 'Choose the part in the panel', done: true }]
          : [faceStep(c, 'Click the faces to thicken', 'Click the faces  ·  Ctrl+click removes')],
      values: 'Set the thickness (whole part or faces)',
    },
    ribbon: [
      { tab: 'model', panel: 'Modify', at: [5, 0], label: 'Thicken/ Offset' },
      { tab: 'surface', panel: 'Modify', at: [0, 1], label: 'Thicken' },
    ],
  },
  deleteFace: {
    label: 'Delete Face',
    icon: 'deleteFace',
    art: [...cube, 'M14 14l5 5M19 14l-5 5'],
    tipPicture: 'ab',
    tip: {
      what: 'Removes faces from a body and heals the gap, or leaves it open.',
      how: 'Click the faces to remove · choose whether to heal.',
    },
    draft: { pick: 'face', fields: (c) => ({ faces: c.faces }) },
    editPick: 'face',
    pickOnBase: true,
    picks: { face: 'faces' },
    card: {
      steps: (c) => [
        faceStep(c, 'Click the faces to delete', 'The part closes up over the removed faces  ·  Ctrl+click removes'),
      ],
    },
    ribbon: [{ tab: 'model', panel: 'Modify', at: [5, 1], label: 'Delete Face' }],
  },
  hole: {
    label: 'Hole',
    icon: 'hole',
    art: [...cube, 'M9 9.8a3 1.6 0 1 0 6 0a3 1.6 0 1 0 -6 0', 'M9 10v4M15 10v4'],
    tipPicture: 'ab',
    tip: {
      what: 'Drilled, counterbored, countersunk or threaded holes at sketch points.',
      how: 'Click a face or sketch points for the hole centres · pick the type and size.',
    },
    draft: { pick: 'facePoint', fields: holeFields },
    editPick: 'facePoint',
    makesSolid: true,
    picks: { facePoint: 'holeCentre' },
    card: {
      steps: (c) => {
        const n = c.draft.positions.length;
        const sk = !!c.draft.sketch;
        return [
          {
            label: 'Pick the hole centres',
            pick: 'facePoint',
            done: n > 0 || sk,
            count: n,
            unit: 'placed',
            ...(sk && !n ? { auto: 'using the points of the last sketch' } : {}),
            hint: sk
              ? 'Holes go on the sketch points  ·  or click a flat face to place centres yourself'
              : 'Click on a flat face to place hole centres (one per click)',
          },
        ];
      },
      values: 'Set diameter, depth (or through all) and simple / counterbore / countersink',
    },
    presets: {
      mm: METRIC_SCREW_PRESETS.map((s) => ({ label: s.size, values: screwHole(s, 1, 90) })),
      in: INCH_SCREW_PRESETS.map((s) => ({
        label: s.size,
        title: `${s.size} socket head cap screw (normal fit)`,
        values: screwHole(s, 25.4, 82),
      })),
    },
    ribbon: [{ tab: 'model', panel: 'Modify', at: [0, 0], label: 'Hole', key: 'H' }],
  },
  mirror: {
    label: 'Mirror',
    icon: 'mirror',
    art: ['M12 3v18', 'M9 6L3 12l6 6z', 'M15 6l6 6-6 6z', 'F:M15 6l6 6-6 6z'],
    tipPicture: 'ab',
    tip: {
      what: 'Copies features or bodies to the other side of a plane.',
      how: 'Pick what to mirror · then click the mirror plane.',
    },
    draft: {
      pick: 'plane',
      fields: (c) => ({ features: c.feats, body: 0, origin: [0, 0, 0], normal: [1, 0, 0], merge: true }),
    },
    editPick: 'plane',
    pickOnBase: true,
    originPlanes: true,
    picks: { plane: 'mirrorPlane' },
    card: {
      steps: (c) => [
        featuresStep(c),
        defaultedStep(
          c,
          {
            label: 'Click the mirror plane',
            pick: 'plane',
            hint: 'Click an origin plane or a flat face to mirror about',
          },
          ['origin', 'normal'],
          'default: the YZ plane',
        ),
      ],
      values: 'Choose join to the part or keep separate',
    },
    ribbon: [{ tab: 'model', panel: 'Pattern', at: [1, 0], label: 'Mirror' }],
  },
  patternRect: {
    label: 'Rectangular Pattern',
    icon: 'patternRect',
    art: [box(4, 4, 6, 6), box(14, 4, 6, 6), box(4, 14, 6, 6), box(14, 14, 6, 6), `F:${box(4, 4, 6, 6)}`],
    tipPicture: 'ab',
    tip: {
      what: 'Repeats features or bodies in rows and columns.',
      how: 'Pick what to repeat · pick the directions · set the counts and spacings.',
    },
    draft: {
      pick: 'none',
      fields: (c) => {
        const [dir1, dir2] = patternDirections(solidNormal(c) ?? [0, 1, 0]);
        return { features: c.feats, body: 0, dir1, count1: 3, spacing1: 20, dir2, count2: 1, spacing2: 20 };
      },
    },
    pickOnBase: true,
    card: { steps: (c) => [featuresStep(c)], values: 'Set direction, count and spacing for each direction' },
    ribbon: [{ tab: 'model', panel: 'Pattern', at: [0, 0], label: 'Rectangular' }],
  },
  patternCirc: {
    label: 'Circular Pattern',
    icon: 'patternCirc',
    art: [
      circlePath(12, 12, 7.5),
      circlePath(12, 4.5, 2),
      circlePath(19.5, 12, 2),
      circlePath(12, 19.5, 2),
      circlePath(4.5, 12, 2),
      `F:${circlePath(12, 4.5, 2)}`,
    ],
    tipPicture: 'ab',
    tip: {
      what: 'Repeats features or bodies around an axis.',
      how: 'Pick what to repeat · pick the axis · set the count and angle.',
    },
    draft: {
      pick: 'axisRef',
      fields: (c) => ({
        axis: solidNormal(c) ?? [0, 0, 1],
        features: c.feats,
        body: 0,
        origin: [0, 0, 0],
        count: 6,
        angle: 360,
      }),
    },
    pickOnBase: true,
    picks: { axisRef: 'patternAxis' },
    card: {
      steps: (c) => [
        featuresStep(c),
        defaultedStep(
          c,
          {
            label: 'Click the axis to turn around',
            pick: 'axisRef',
            hint: 'Click the centre bore (round face), a straight edge or a face  ·  or pick X / Y / Z in the panel',
          },
          ['origin', 'axis'],
          "default: the feature's own direction",
        ),
      ],
      values: 'Set the count and the angle (360° = all round)',
    },
    ribbon: [{ tab: 'model', panel: 'Pattern', at: [0, 1], label: 'Circular' }],
  },
  patternSketch: {
    label: 'Sketch Driven Pattern',
    icon: 'patternSketch',
    art: [box(3, 3, 18, 18), dot(8, 8, 2), dot(16, 8, 2), dot(12, 16, 2)],
    tipPicture: 'ab',
    tip: {
      what: 'Repeats features or bodies at the points of a sketch.',
      how: 'Pick what to repeat · then the sketch whose points place the copies.',
    },
    draft: {
      pick: 'none',
      fields: (c) => ({
        body: 0,
        features: c.feats,
        sketch: last(sketches(c.ctx.features).filter((s) => pointCount(s) > 1))?.id ?? '',
      }),
    },
    card: {
      steps: (c) => [
        featuresStep(c),
        { label: 'Choose the sketch with the points in the panel', done: !!c.draft.sketch },
      ],
    },
    ribbon: [{ tab: 'model', panel: 'Pattern', at: [0, 2], label: 'Sketch Driven' }],
  },
  import: {
    label: 'Imported Body',
    icon: 'import',
    ribbon: [{ tab: 'model', panel: 'Create', at: [4, 2], label: 'Import', action: 'import' }],
  },
  meshSolid: {
    label: 'Mesh to Solid',
    icon: 'mesh',
  },
  form: {
    label: 'Form',
    icon: 'form',
    // a dome with four control points
    art: ['M4 17c0-7 3.6-11 8-11s8 4 8 11', 'M4 17h16', dot(4, 17), dot(8.5, 7.6), dot(15.5, 7.6), dot(20, 17)],
    tip: {
      what: 'Models smooth freeform shapes by pulling a control cage.',
      how: 'Pick a primitive to start from · drag faces, edges and points of the cage · Finish Form.',
    },
    ribbon: [{ tab: 'model', panel: 'Create', at: [3, 1], label: 'Create Form', action: 'form' }],
  },
  smFace: {
    label: 'Face',
    icon: 'sheet',
    tipPicture: 'ab',
    tip: {
      what: 'Makes a flat sheet-metal face from a closed sketch profile.',
      how: 'Click the profile area · set the thickness in the sheet-metal defaults.',
    },
    draft: {
      pick: 'region',
      fields: (c) => ({ sketch: c.skId, regions: c.solidRegions.slice(0, 1), ...c.ctx.sheet, reverse: false }),
    },
    editPick: 'region',
    emptyPart: true,
    needsSketch: true,
    needsProfile: true,
    picks: { region: 'regions' },
    card: { steps: (c) => [profileStep(c, 'Click the profile of the plate')], values: 'Set thickness and bend radius' },
    ribbon: [{ tab: 'sheet', panel: 'Create', at: [0, 0], label: 'Face' }],
  },
  smFlange: {
    label: 'Flange',
    icon: 'flange',
    art: ['M3 16h12l6-8', 'M3 19h13l6-8'],
    tipPicture: 'ab',
    tip: {
      what: 'Bends a flange up from an edge of the sheet.',
      how: 'Click an edge of the sheet · set the length and angle · flip the side if needed.',
    },
    draft: {
      pick: 'edge',
      fields: (c) => ({ edge: c.edges.length ? { body: 0, p: c.edges[0].p } : null, angle: 90, length: 20 }),
    },
    editPick: 'edge',
    picks: { edge: 'edge' },
    card: {
      steps: (c) => [
        {
          label: 'Click the edge to bend up',
          pick: 'edge',
          done: !!c.draft.edge,
          hint: 'Click an outer edge of the sheet',
        },
      ],
      values: 'Set the angle and length',
    },
    ribbon: [
      { tab: 'sheet', panel: 'Create', at: [3, 0], label: 'Flange' },
      { tab: 'sheet', panel: 'Create', at: [4, 0], label: 'Hem', icon: 'hem', action: 'hem' },
    ],
  },
  smContour: {
    label: 'Contour Flange',
    icon: 'contour',
    art: ['M3 17h6l3-8h6l3 8'],
    tipPicture: 'ab',
    tip: {
      what: 'Bends the sheet along an open sketch line, with bends at its corners.',
      how: 'Click the open sketch curve · set the width and the side.',
    },
    draft: {
      pick: 'path',
      fields: (c) => ({ path: { sketch: c.skId, geom: [] }, width: 50, ...c.ctx.sheet, flip: false }),
    },
    editPick: 'path',
    emptyPart: true,
    needsSketch: true,
    picks: { path: 'path' },
    card: {
      steps: (c) => [
        {
          label: 'Click the open profile line(s)',
          pick: 'path',
          done: true,
          count: c.draft.path.geom.length,
          ...(c.draft.path.geom.length ? {} : { auto: 'all lines of the sketch' }),
          hint: 'Click the open lines the sheet is bent along',
        },
      ],
      values: 'Set the width and thickness',
    },
    ribbon: [{ tab: 'sheet', panel: 'Create', at: [1, 0], label: 'Contour Flange' }],
  },
  smLoft: {
    label: 'Lofted Flange',
    icon: 'smLoft',
    art: ['M3 19h9l4-3H7z', 'M8 7a4 2 0 1 0 8 0a4 2 0 1 0 -8 0', 'M3 19L8 7M12 19l4-12'],
    tipPicture: 'ab',
    tip: {
      what: 'Forms a sheet-metal transition between two profiles.',
      how: 'Click the two profile sketches · choose bent or formed.',
    },
    draft: {
      pick: 'path',
      fields: (c) => ({
        path: { sketch: '', geom: [] },
        path2: { sketch: '', geom: [] },
        thickness: c.ctx.sheet.thickness,
        flip: false,
        rail: 1,
      }),
    },
    editPick: 'path',
    emptyPart: true,
    needsSketch: true,
    picks: { path: 'rails' },
    card: {
      steps: (c) => [
        {
          label: 'Click rail 1, then rail 2 (in the panel)',
          pick: 'path',
          done: c.draft.path.geom.length > 0 && c.draft.path2.geom.length > 0,
          hint: 'Click the curves of the first rail, switch to Rail 2 in the panel, click its curves',
        },
      ],
      values: 'Set the thickness',
    },
    ribbon: [{ tab: 'sheet', panel: 'Create', at: [2, 0], label: 'Lofted Flange' }],
  },
  smCut: {
    label: 'Cut',
    icon: 'smCut',
    art: ['M3 15l5-8h13l-5 8z', box(10, 9, 5, 4)],
    tipPicture: 'ab',
    tip: {
      what: 'Cuts a sketch profile through the sheet, also across bends.',
      how: 'Click the profile area to cut · choose whether it follows the bends.',
    },
    draft: { pick: 'region', fields: (c) => ({ sketch: c.skId, regions: c.solidRegions }) },
    editPick: 'region',
    needsSketch: true,
    needsProfile: true,
    picks: { region: 'regions' },
    card: { steps: (c) => [profileStep(c, 'Click the shape to cut out')] },
    ribbon: [{ tab: 'sheet', panel: 'Modify', at: [0, 0], label: 'Cut' }],
  },
  workPlane: {
    label: 'Work Plane',
    icon: 'workPlane',
    art: ['M3 16l5-8h13l-5 8z', 'M8 12h9'],
    tipPicture: 'ab',
    folder: 'construction',
    tip: {
      what: 'Adds a construction plane: offset, at an angle, through points or tangent to a face.',
      how: 'Click a plane or face, then set the offset or angle · or pick three points.',
    },
    draft: { pick: 'plane', fields: workPlaneFields },
    editPick: 'plane',
    emptyPart: true,
    originPlanes: true,
    picks: { plane: 'workPlane', point3d: 'plane3' },
    card: {
      steps: (c) => [
        {
          label: 'Click a plane or flat face',
          pick: 'plane',
          done: true,
          hint: `Click a plane / flat face  ·  drag it to offset (Shift = ${fineStep(c.unit)})  ·  click a work axis, edge or line to incline it (then type the angle)`,
        },
      ],
      values: 'Set the offset or angle',
    },
    ribbon: [{ tab: 'model', panel: 'Work Features', at: [0, 0], label: 'Plane' }],
  },
  workAxis: {
    label: 'Work Axis',
    icon: 'axis',
    art: ['M4 20L20 4', 'M4 20l-1 1M20 4l1-1', dot(12, 12)],
    tipPicture: 'ab',
    folder: 'construction',
    tip: { what: 'Adds a construction axis through an edge, a cylinder or two points.' },
    draft: { pick: 'axisRef', fields: () => ({ origin: [0, 0, 0], dir: [0, 0, 1] }) },
    editPick: 'axisRef',
    emptyPart: true,
    picks: { axisRef: 'axisRefs' },
    card: {
      steps: (c) => {
        const refs = c.draft.refs ?? [];
        const axis = axisFromRefs(refs);
        const lonePlane = refs.length === 1 && refs[0].kind === 'plane';
        const moved =
          !!c.start &&
          (!sameValue(field(c.start, 'origin'), c.draft.origin) || !sameValue(field(c.start, 'dir'), c.draft.dir));
        return [
          {
            label:
              refs.length === 1 && refs[0].kind === 'point'
                ? 'Click the 2nd point, a plane or a line'
                : 'Click two points, a point + plane, two planes, or an edge',
            pick: 'axisRef',
            done: (!!axis && !('error' in axis) && !lonePlane) || moved,
            hint: '2 points = through them · point + plane = normal through the point · point + line = parallel · 2 planes = where they meet · an edge, line or round face on its own',
          },
        ];
      },
      values: (c) => {
        const axis = axisFromRefs(c.draft.refs ?? []);
        return axis && !('error' in axis) ? `Axis ${axis.label}` : null;
      },
    },
    ribbon: [{ tab: 'model', panel: 'Work Features', at: [1, 0], label: 'Axis' }],
  },
  workPoint: {
    label: 'Work Point',
    icon: 'workPoint',
    art: [dot(12, 12, 2.4), circlePath(12, 12, 6)],
    tipPicture: 'ab',
    folder: 'construction',
    tip: { what: 'Adds a construction point at a vertex, an intersection or typed coordinates.' },
    draft: { pick: 'point3d', fields: () => ({ point: [0, 0, 0] }) },
    editPick: 'point3d',
    emptyPart: true,
    picks: { point3d: 'point' },
    card: {
      steps: (c) => [
        {
          label: 'Click on the model to place the point',
          pick: 'point3d',
          done: !!c.start && !sameValue(field(c.start, 'point'), c.draft.point),
          hint: 'Corners snap (green dot)',
        },
      ],
      values: 'Or type the coordinates',
    },
    ribbon: [{ tab: 'model', panel: 'Work Features', at: [1, 1], label: 'Point' }],
  },
  ucs: {
    label: 'UCS',
    icon: 'ucs',
    art: ['M5 19V5M5 19h14M5 19l7-5', 'M3 7l2-2 2 2M17 17l2 2-2 2'],
    folder: 'construction',
    tip: { what: 'Adds a user coordinate system with its own origin and axes.' },
    draft: { pick: 'none', fields: () => ({ origin: [0, 0, 0], xDir: [1, 0, 0], yDir: [0, 1, 0] }) },
    emptyPart: true,
    card: { steps: () => [], values: 'Type the origin and directions' },
    ribbon: [{ tab: 'model', panel: 'Work Features', at: [1, 2], label: 'UCS' }],
  },
};

/** One value per kind, read from its row. */
export function perKind<T>(of: (row: KindRow, type: FeatureType) => T): Record<FeatureType, T> {
  return Object.fromEntries(
    (Object.keys(FEATURE_KINDS) as FeatureType[]).map((t) => [t, of(FEATURE_KINDS[t], t)]),
  ) as Record<FeatureType, T>;
}

/** The kinds whose row sets a flag. */
export function kindsWith(flag: keyof Row): Set<FeatureType> {
  return new Set((Object.keys(FEATURE_KINDS) as FeatureType[]).filter((t) => FEATURE_KINDS[t][flag]));
}

/** The display label of every feature kind, from its row. */
export const FEATURE_LABEL: Record<FeatureType, string> = perKind((row) => row.label);
