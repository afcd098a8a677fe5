// The mesh tools' tool tips: each Mesh-tab command's tool-tip key, its texts and which pictures its card
// shows, read by the tab, the tool tips and the tool-tip pictures.
import type { CommandId } from '../environments/registry';
import { tipRow as row, tipTable, type TipRow } from '../model/tipTable';

const SELECT = 'Select a mesh in the browser first.';

const ROWS = {
  'mesh.import': row('Reads a scan or mesh file (STL, OBJ, PLY, glTF, GLB) as a new mesh.'),
  'mesh.exportStl': row('Writes the selected mesh as a binary STL file.', SELECT),
  'mesh.repair': row(
    'Welds duplicate vertices and removes broken triangles and small loose pieces of scan noise.',
    SELECT,
    'ab',
  ),
  'mesh.reduce': row(
    'Keeps only the share of triangles set in the panel, where they change the shape least.',
    'Set the share in the panel · Reduce.',
    'ab',
  ),
  'mesh.smooth': row('Evens out scan noise without shrinking the mesh.', 'Set the passes in the panel · Smooth.', 'ab'),
  'mesh.fillHoles': row('Closes the holes of the selected mesh with new triangles.', SELECT, 'ab'),
  'mesh.flipNormals': row('Turns every triangle of the selected mesh inside out.', SELECT),
  'mesh.delete': row('Removes the selected mesh.', SELECT),
  'mesh.alignToOrigin': row('Moves the selected mesh so the middle of its box sits on the origin.', SELECT),
  'mesh.scale': row('Scales the selected mesh about the origin by the factor set in the panel.', SELECT, 'ab'),
  'mesh.planeCut': row(
    'Cuts the mesh with a plane across an axis and keeps one side.',
    'Set the axis and offset in the panel · Flip keeps the other side.',
    'ab',
  ),
  'mesh.mirrorCopy': row(
    'Adds a mirrored copy of the selected mesh across the plane set in the panel.',
    'Set the axis and offset in the panel · Mirror Copy.',
    'ab',
  ),
  'mesh.sectionToSketch': row(
    'Makes a sketch of where a plane cuts the mesh: its outline to model over.',
    'Set the axis and offset in the panel · Section to Sketch.',
  ),
  'mesh.fitPlane': row('Fits a work plane to a flat area of the scan.', 'Click on a flat area of the scan.'),
  'mesh.fitCylinder': row(
    'Fits a work axis to a round area of the scan (a shaft or a bore).',
    'Click on a cylindrical area of the scan.',
  ),
  'mesh.toSolid': row('Turns the selected closed mesh into a solid body of the part.', SELECT),
} satisfies Partial<Record<CommandId & `mesh.${string}`, Omit<TipRow, 'key'>>>;

const TABLE = tipTable(ROWS, (id) => id.replace('.', '-'));

/** The tool-tip rows of the Mesh tab's commands, by command. */
export const MESH_TOOLS = TABLE.rows;

/** The tool-tip key of a Mesh-tab command. */
export const meshTipKey = (id: string): string | undefined => (MESH_TOOLS as Record<string, TipRow>)[id]?.key;

/** The tool-tip texts of the mesh tools by key. */
export const MESH_TOOL_INFO = TABLE.info;

/** The tool-tip picture entries of the mesh tools by key. */
export const MESH_TIP_IMAGES = TABLE.images;
