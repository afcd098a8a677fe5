// One row per feature kind: everything the front end knows of a kind, read by the browser, the ribbon,
// the tool tips, the commands and their default drafts. Adding a kind is adding its row here.
import type { FeatureType } from './types';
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

/** Every feature kind that runs as a command with a draft. */
export type CommandKind = Exclude<FeatureType, 'sketch' | 'import' | 'derive' | 'meshSolid' | 'form'>;

/** What a click in the 3D view picks for the running command. */
export type PickMode =
  | 'none'
  | 'region'
  | 'axis'
  | 'path'
  | 'curves'
  | 'edge'
  | 'face'
  | 'facePoint'
  | 'plane'
  | 'sketchPlane'
  | 'fixedPlane'
  | 'cylinder'
  | 'point3d'
  | 'axisRef'
  | 'edit3d';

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
}

/** A command kind's row also says how its draft starts: the first pick mode and the draft's fields. */
export type KindRow<K extends FeatureType = FeatureType> = Row &
  (K extends CommandKind ? { draft: { pick: PickMode; fields: DraftFields } } : { draft?: never });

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
    folder: 'sketches',
    tip: {
      what: 'Draws lines through points in space, for paths of sweeps and pipes.',
      how: 'Click points in the view or type their coordinates · Enter to finish.',
    },
    draft: { pick: 'point3d', fields: () => ({ points: [] }) },
    editPick: 'point3d',
    emptyPart: true,
    ribbon: [{ tab: 'model', panel: 'Sketch', at: [1, 0], label: 'Start 3D Sketch' }],
  },
  extrude: {
    label: 'Extrusion',
    icon: 'extrude',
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
    ribbon: [
      { tab: 'model', panel: 'Create', at: [0, 0], label: 'Extrude', key: 'E' },
      { tab: 'surface', panel: 'Create', at: [0, 0], label: 'Extrude', action: 'surface' },
    ],
  },
  revolve: {
    label: 'Revolution',
    icon: 'revolve',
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
    ribbon: [
      { tab: 'model', panel: 'Create', at: [1, 0], label: 'Revolve', key: 'R' },
      { tab: 'surface', panel: 'Create', at: [1, 0], label: 'Revolve', action: 'surface' },
    ],
  },
  loft: {
    label: 'Loft',
    icon: 'loft',
    tip: {
      what: 'Blends a smooth solid through two or more profiles on different planes.',
      how: 'Click the profiles in order, one per sketch · reorder them in the list if needed.',
    },
    draft: { pick: 'region', fields: (c) => ({ sections: [], ruled: false, operation: c.op }) },
    editPick: 'region',
    emptyPart: true,
    makesSolid: true,
    ribbon: [
      { tab: 'model', panel: 'Create', at: [2, 0], label: 'Loft' },
      { tab: 'surface', panel: 'Create', at: [2, 1], label: 'Loft', action: 'surface' },
    ],
  },
  sweep: {
    label: 'Sweep',
    icon: 'sweep',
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
          if (c.ctx.result?.bodies[s.body]?.surface) bodies.push(s.body);
        }
        return { bodies, tolerance: 0.01 };
      },
    },
    editPick: 'face',
    ribbon: [{ tab: 'surface', panel: 'Modify', at: [0, 0], label: 'Stitch' }],
  },
  pipe: {
    label: 'Pipe',
    icon: 'pipe',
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
    ribbon: [{ tab: 'model', panel: 'Create', at: [3, 0], label: 'Pipe' }],
  },
  coil: {
    label: 'Coil',
    icon: 'coil',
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
    ribbon: [{ tab: 'model', panel: 'Create', at: [2, 2], label: 'Coil' }],
  },
  rib: {
    label: 'Rib',
    icon: 'rib',
    tip: {
      what: 'Adds a thin web of material from an open sketch line to the part.',
      how: 'Click the open sketch curve · set the thickness · flip the direction towards the part.',
    },
    draft: { pick: 'path', fields: (c) => ({ body: 0, path: { sketch: c.skId, geom: [] }, thickness: 3 }) },
    editPick: 'path',
    needsSketch: true,
    ribbon: [{ tab: 'model', panel: 'Create', at: [3, 2], label: 'Rib' }],
  },
  emboss: {
    label: 'Emboss',
    icon: 'emboss',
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
    ribbon: [{ tab: 'model', panel: 'Create', at: [4, 0], label: 'Emboss' }],
  },
  derive: {
    label: 'Derived Part',
    icon: 'derive',
    tip: { what: 'Brings the bodies of another part file or a STEP file into this part.' },
    ribbon: [{ tab: 'model', panel: 'Create', at: [4, 1], label: 'Derive', action: 'derive' }],
  },
  fillet: {
    label: 'Fillet',
    icon: 'fillet',
    tip: {
      what: 'Rounds the picked edges with a given radius.',
      how: 'Click the edges to round · set the radius or drag the arrow.',
    },
    draft: { pick: 'edge', fields: (c) => ({ radius: 2, edges: c.edges }) },
    editPick: 'edge',
    pickOnBase: true,
    ribbon: [
      { tab: 'model', panel: 'Modify', at: [1, 0], label: 'Fillet', key: 'F' },
      { tab: 'sheet', panel: 'Modify', at: [1, 0], label: 'Corner Round' },
    ],
  },
  chamfer: {
    label: 'Chamfer',
    icon: 'chamfer',
    tip: {
      what: 'Bevels the picked edges with a flat cut.',
      how: 'Click the edges to bevel · set the distance.',
    },
    draft: { pick: 'edge', fields: (c) => ({ distance: 1, edges: c.edges }) },
    editPick: 'edge',
    pickOnBase: true,
    ribbon: [
      { tab: 'model', panel: 'Modify', at: [2, 0], label: 'Chamfer', key: 'C' },
      { tab: 'sheet', panel: 'Modify', at: [1, 1], label: 'Corner Chamfer' },
    ],
  },
  shell: {
    label: 'Shell',
    icon: 'shell',
    tip: {
      what: 'Hollows a solid out into walls of even thickness, leaving the picked faces open.',
      how: 'Click the faces to remove · set the wall thickness.',
    },
    draft: { pick: 'face', fields: (c) => ({ thickness: 2, faces: c.faces }) },
    editPick: 'face',
    pickOnBase: true,
    ribbon: [{ tab: 'model', panel: 'Modify', at: [3, 0], label: 'Shell' }],
  },
  draft: {
    label: 'Face Draft',
    icon: 'draft',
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
    ribbon: [{ tab: 'model', panel: 'Modify', at: [3, 1], label: 'Draft' }],
  },
  thread: {
    label: 'Thread',
    icon: 'thread',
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
    ribbon: [{ tab: 'model', panel: 'Modify', at: [3, 2], label: 'Thread' }],
  },
  split: {
    label: 'Split',
    icon: 'split',
    tip: {
      what: '3D: cuts a body or faces in two with a plane. In a sketch: splits a curve where it crosses another.',
      how: 'Click the splitting plane, then the body.',
    },
    draft: { pick: 'plane', fields: () => ({ body: 0, origin: [0, 0, 0], normal: [1, 0, 0], keep: 'both' }) },
    editPick: 'plane',
    pickOnBase: true,
    originPlanes: true,
    ribbon: [{ tab: 'model', panel: 'Modify', at: [4, 0], label: 'Split' }],
  },
  combine: {
    label: 'Combine',
    icon: 'combine',
    tip: {
      what: 'Joins, cuts or intersects one body with others.',
      how: 'Click the base body · then the tool bodies · choose Join / Cut / Intersect.',
    },
    draft: { pick: 'none', fields: () => ({ base: 0, tools: [1], operation: 'join', keepTools: false }) },
    pickOnBase: true,
    ribbon: [{ tab: 'model', panel: 'Modify', at: [4, 1], label: 'Combine' }],
  },
  moveBody: {
    label: 'Move Bodies',
    icon: 'move',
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
    ribbon: [{ tab: 'model', panel: 'Modify', at: [4, 2], label: 'Move Body' }],
  },
  thicken: {
    label: 'Thicken/Offset',
    icon: 'thicken',
    tip: {
      what: 'Gives faces or a surface a thickness, or offsets them into a new surface.',
      how: 'Click the faces · set the distance · choose Thicken or Offset.',
    },
    draft: { pick: 'face', fields: (c) => ({ faces: c.faces, body: 0, distance: 2, mode: 'face' }) },
    editPick: 'face',
    pickOnBase: true,
    ribbon: [
      { tab: 'model', panel: 'Modify', at: [5, 0], label: 'Thicken/ Offset' },
      { tab: 'surface', panel: 'Modify', at: [0, 1], label: 'Thicken' },
    ],
  },
  deleteFace: {
    label: 'Delete Face',
    icon: 'deleteFace',
    tip: {
      what: 'Removes faces from a body and heals the gap, or leaves it open.',
      how: 'Click the faces to remove · choose whether to heal.',
    },
    draft: { pick: 'face', fields: (c) => ({ faces: c.faces }) },
    editPick: 'face',
    pickOnBase: true,
    ribbon: [{ tab: 'model', panel: 'Modify', at: [5, 1], label: 'Delete Face' }],
  },
  hole: {
    label: 'Hole',
    icon: 'hole',
    tip: {
      what: 'Drilled, counterbored, countersunk or threaded holes at sketch points.',
      how: 'Click a face or sketch points for the hole centres · pick the type and size.',
    },
    draft: { pick: 'facePoint', fields: holeFields },
    editPick: 'facePoint',
    makesSolid: true,
    ribbon: [{ tab: 'model', panel: 'Modify', at: [0, 0], label: 'Hole', key: 'H' }],
  },
  mirror: {
    label: 'Mirror',
    icon: 'mirror',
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
    ribbon: [{ tab: 'model', panel: 'Pattern', at: [1, 0], label: 'Mirror' }],
  },
  patternRect: {
    label: 'Rectangular Pattern',
    icon: 'patternRect',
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
    ribbon: [{ tab: 'model', panel: 'Pattern', at: [0, 0], label: 'Rectangular' }],
  },
  patternCirc: {
    label: 'Circular Pattern',
    icon: 'patternCirc',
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
    ribbon: [{ tab: 'model', panel: 'Pattern', at: [0, 1], label: 'Circular' }],
  },
  patternSketch: {
    label: 'Sketch Driven Pattern',
    icon: 'patternSketch',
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
    tip: {
      what: 'Models smooth freeform shapes by pulling a control cage.',
      how: 'Pick a primitive to start from · drag faces, edges and points of the cage · Finish Form.',
    },
    ribbon: [{ tab: 'model', panel: 'Create', at: [3, 1], label: 'Create Form', action: 'form' }],
  },
  smFace: {
    label: 'Face',
    icon: 'sheet',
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
    ribbon: [{ tab: 'sheet', panel: 'Create', at: [0, 0], label: 'Face' }],
  },
  smFlange: {
    label: 'Flange',
    icon: 'flange',
    tip: {
      what: 'Bends a flange up from an edge of the sheet.',
      how: 'Click an edge of the sheet · set the length and angle · flip the side if needed.',
    },
    draft: {
      pick: 'edge',
      fields: (c) => ({ edge: c.edges.length ? { body: 0, p: c.edges[0].p } : null, angle: 90, length: 20 }),
    },
    editPick: 'edge',
    ribbon: [
      { tab: 'sheet', panel: 'Create', at: [3, 0], label: 'Flange' },
      { tab: 'sheet', panel: 'Create', at: [4, 0], label: 'Hem', icon: 'hem', action: 'hem' },
    ],
  },
  smContour: {
    label: 'Contour Flange',
    icon: 'contour',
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
    ribbon: [{ tab: 'sheet', panel: 'Create', at: [1, 0], label: 'Contour Flange' }],
  },
  smLoft: {
    label: 'Lofted Flange',
    icon: 'smLoft',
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
    ribbon: [{ tab: 'sheet', panel: 'Create', at: [2, 0], label: 'Lofted Flange' }],
  },
  smCut: {
    label: 'Cut',
    icon: 'smCut',
    tip: {
      what: 'Cuts a sketch profile through the sheet, also across bends.',
      how: 'Click the profile area to cut · choose whether it follows the bends.',
    },
    draft: { pick: 'region', fields: (c) => ({ sketch: c.skId, regions: c.solidRegions }) },
    editPick: 'region',
    needsSketch: true,
    needsProfile: true,
    ribbon: [{ tab: 'sheet', panel: 'Modify', at: [0, 0], label: 'Cut' }],
  },
  workPlane: {
    label: 'Work Plane',
    icon: 'workPlane',
    folder: 'construction',
    tip: {
      what: 'Adds a construction plane: offset, at an angle, through points or tangent to a face.',
      how: 'Click a plane or face, then set the offset or angle · or pick three points.',
    },
    draft: { pick: 'plane', fields: workPlaneFields },
    editPick: 'plane',
    emptyPart: true,
    originPlanes: true,
    ribbon: [{ tab: 'model', panel: 'Work Features', at: [0, 0], label: 'Plane' }],
  },
  workAxis: {
    label: 'Work Axis',
    icon: 'axis',
    folder: 'construction',
    tip: { what: 'Adds a construction axis through an edge, a cylinder or two points.' },
    draft: { pick: 'axisRef', fields: () => ({ origin: [0, 0, 0], dir: [0, 0, 1] }) },
    editPick: 'axisRef',
    emptyPart: true,
    ribbon: [{ tab: 'model', panel: 'Work Features', at: [1, 0], label: 'Axis' }],
  },
  workPoint: {
    label: 'Work Point',
    icon: 'workPoint',
    folder: 'construction',
    tip: { what: 'Adds a construction point at a vertex, an intersection or typed coordinates.' },
    draft: { pick: 'point3d', fields: () => ({ point: [0, 0, 0] }) },
    editPick: 'point3d',
    emptyPart: true,
    ribbon: [{ tab: 'model', panel: 'Work Features', at: [1, 1], label: 'Point' }],
  },
  ucs: {
    label: 'UCS',
    icon: 'ucs',
    folder: 'construction',
    tip: { what: 'Adds a user coordinate system with its own origin and axes.' },
    draft: { pick: 'none', fields: () => ({ origin: [0, 0, 0], xDir: [1, 0, 0], yDir: [0, 1, 0] }) },
    emptyPart: true,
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
