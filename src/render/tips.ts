// The render studio's tool tips: each Render-tab button's tool-tip key, its texts and which pictures its card
// shows, read by the tab, the tool tips and the tool-tip pictures.
import { tipRow as row, tipTable } from '../model/tipTable';

const TABLE = tipTable(
  {
    image: row(
      'Path-traces the picture: reflections, soft shadows and glass, growing sharper with every pass.',
      'Turn and zoom the view first · the picture starts again when the view moves.',
    ),
    save: row('Writes the picture in the view as a PNG file.'),
    realtime: row('Goes back to the quick preview that follows the view as it moves.'),
    studio: row('Lights the part as in a photo studio: bright from above, on a grey floor.', undefined, 'b'),
    soft: row('Soft, even light with faint shadows, on a pale floor.', undefined, 'b'),
    dark: row('A dark stage: a strong key light over a dark floor and background.', undefined, 'b'),
    sky: row('Outdoor light: a blue sky above an earthy floor.', undefined, 'b'),
    ground: row('Shows or hides the floor the part stands on.', undefined, 'ab'),
    appearance: row(
      'Gives bodies a look: metal, plastic, glass and others.',
      'Select a body in the browser · pick a look in the panel.',
      'ab',
    ),
  },
  (id) => `render-${id}`,
);

/** The tool-tip rows of the Render tab's buttons. */
export const RENDER_TOOLS = TABLE.rows;

/** The tool-tip texts of the render studio's tools by key. */
export const RENDER_TOOL_INFO = TABLE.info;

/** The tool-tip picture entries of the render studio's tools by key. */
export const RENDER_TIP_IMAGES = TABLE.images;
