// The form tools in one table: each button's label, icon, tool-tip key, tip text and picture kind, which the
// Form tab, the tool tips and the tool-tip pictures read.
import type { ToolInfo, TipKind } from '../model/kinds';

export interface FormToolRow {
  /** The tool-tip key ("form-" and the tool). */
  key: string;
  label: string;
  icon: string;
  tip: ToolInfo;
  picture?: TipKind;
}

const row = (key: string, label: string, icon: string, what: string, how?: string, picture?: TipKind): FormToolRow => ({
  key: `form-${key}`,
  label,
  icon,
  tip: how ? { what, how } : { what },
  ...(picture ? { picture } : {}),
});

const PLACE = 'Set its size and face counts in the panel · click the ground or a model face to move it · OK.';

export const FORM_TOOLS = {
  box: row('box', 'Box', 'fBox', 'Adds a box cage to the form.', PLACE, 'b'),
  plane: row('plane', 'Plane', 'fPlane', 'Adds a flat sheet of quads: an open surface to pull into shape.', PLACE, 'b'),
  cylinder: row('cylinder', 'Cylinder', 'fCylinder', 'Adds a cylinder cage, with or without closed ends.', PLACE, 'b'),
  sphere: row('sphere', 'Sphere', 'fSphere', 'Adds a sphere cage of rings and capped poles.', PLACE, 'b'),
  torus: row('torus', 'Torus', 'fTorus', 'Adds a ring-shaped cage.', PLACE, 'b'),
  quadball: row(
    'quadball',
    'Quadball',
    'fQuadball',
    'Adds a sphere made of an even grid of quads, without poles.',
    PLACE,
    'b',
  ),
  face: row(
    'face',
    'Face',
    'fFace',
    'Draws a face corner by corner.',
    'Click four corners · an existing vertex joins the new face to the cage.',
    'b',
  ),
  edit: row(
    'edit',
    'Edit Form',
    'fEdit',
    'Moves, turns and scales vertices, edges and faces of the cage.',
    'Click or box-select · drag the manipulator · Alt + drag extrudes.',
    'ab',
  ),
  insertEdge: row(
    'insert-edge',
    'Insert Edge',
    'fInsertEdge',
    'Inserts an edge loop across the selected edge.',
    'Select an edge · Insert Edge.',
    'ab',
  ),
  subdivide: row(
    'subdivide',
    'Subdivide',
    'fSubdivide',
    'Splits each selected face into quads.',
    'Select faces · Subdivide.',
    'ab',
  ),
  bridge: row(
    'bridge',
    'Bridge',
    'fBridge',
    'Joins two runs of open edges with a band of faces.',
    'Select both runs (same number of edges) · Bridge.',
    'ab',
  ),
  fillHole: row(
    'fill-hole',
    'Fill Hole',
    'fFillHole',
    'Closes a hole of the cage with one face.',
    'Select an open edge of the hole · Fill Hole.',
    'ab',
  ),
  weld: row(
    'weld',
    'Weld Vertices',
    'fWeld',
    'Merges the selected vertices into one at their middle.',
    'Select two or more vertices · Weld.',
    'ab',
  ),
  delete: row(
    'delete',
    'Delete',
    'trash',
    'Removes the selected faces; selected inner edges merge their faces.',
    'Select · Del.',
    'ab',
  ),
  crease: row(
    'crease',
    'Crease',
    'fCrease',
    'Makes the selected edges sharp.',
    'Select edges or faces · Crease.',
    'ab',
  ),
  uncrease: row(
    'uncrease',
    'Uncrease',
    'fUncrease',
    'Makes creased edges smooth again.',
    'Select creased edges · Uncrease.',
    'ab',
  ),
  flatten: row(
    'flatten',
    'Flatten',
    'fFlatten',
    'Moves the selected vertices onto the plane that fits them best.',
    'Select faces or three or more vertices · Flatten.',
    'ab',
  ),
} satisfies Record<string, FormToolRow>;

export type FormToolId = keyof typeof FORM_TOOLS;

/** The tool-tip texts of the form tools by key. */
export const FORM_TOOL_INFO: Readonly<Record<string, ToolInfo>> = Object.fromEntries(
  Object.values(FORM_TOOLS).map((r: FormToolRow) => [r.key, r.tip]),
);

/** The tool-tip picture entries of the form tools by key. */
export const FORM_TIP_IMAGES: Readonly<Record<string, TipKind>> = Object.fromEntries(
  Object.values(FORM_TOOLS).flatMap((r: FormToolRow) => (r.picture ? [[r.key, r.picture]] : [])),
);
