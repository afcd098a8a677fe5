// Writes the tool-tip pictures (public/tips/<key>-a.jpg before, <key>-b.jpg after) for every tool that the
// core rebuilds: node scripts/tips.mjs [key ...]. Each part is rebuilt by build/korvel --serve and drawn by
// the 3D scene in headless chromium, before and after the tool, framed alike. With TIPS_PNG=<folder> the
// pictures are also written there as PNG files, to look at them. A tool whose checks fail keeps its old pictures.
/* global window */
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openScenePage, root, startKorvel } from './scenePage.mjs';

// The size the tool-tip card shows them in (src/components/tipImages.ts).
const WIDTH = 360;
const HEIGHT = 270;
// The sketch tools whose result shows in the editor's labels are drawn by a live editor in a window of half
// the size on a screen of twice the density: the picture keeps its size, and glyphs and labels stay legible
// when the card shows it at half its size.
const LABEL_SCALE = 2;

const only = new Set(process.argv.slice(2));
const out = join(root, 'public/tips');
mkdirSync(out, { recursive: true });
const png = process.env.TIPS_PNG;
if (png) mkdirSync(png, { recursive: true });

const open = (scale) =>
  openScenePage({
    entry: join(root, 'scripts/tips/page.ts'),
    width: WIDTH / scale,
    height: HEIGHT / scale,
    scale,
    background: '#2a2a31',
    // the sketch editor's labels are drawn with the program's stylesheet, its texts with the program's font
    files: {
      'app.css': readFileSync(join(root, 'src/styles/app.css')),
      'DejaVuSans.ttf': readFileSync(join(root, 'public/fonts/DejaVuSans.ttf')),
    },
  });

const korvel = await startKorvel();
const pages = new Map();
const pageOf = async (scale) => {
  if (!pages.has(scale)) pages.set(scale, await open(scale));
  return pages.get(scale);
};
const failures = [];
try {
  const list = await (await pageOf(1)).page.evaluate(() => window.tips.list());
  for (const tool of list.filter((t) => !only.size || only.has(t.key))) {
    const scale = tool.editor ? LABEL_SCALE : 1;
    const sp = await pageOf(scale);
    const { page } = sp;
    const names = { a: `${tool.key}-before.krb`, b: `${tool.key}-after.krb` };
    const before = await korvel.rebuild({ features: tool.before });
    const after = await korvel.rebuild({ features: tool.after });
    sp.addFile(names.a, before);
    sp.addFile(names.b, after);
    const failed = failedFeatures(after);
    if (failed.length) {
      failures.push(`${tool.key}: ${failed.join('; ')}`);
      continue;
    }
    const boxes = [
      await page.evaluate(([k, u]) => window.tips.bounds(k, u, true), [tool.key, names.a]),
      await page.evaluate(([k, u]) => window.tips.bounds(k, u, false), [tool.key, names.b]),
    ];
    const frame = {
      min: [0, 1, 2].map((k) => Math.min(...boxes.map((b) => b.min[k]))),
      max: [0, 1, 2].map((k) => Math.max(...boxes.map((b) => b.max[k]))),
    };
    // a tool's pictures are written only when none of its checks failed, so a failed run keeps the good ones
    const known = failures.length;
    const shots = [];
    for (const which of tool.result ? ['b'] : ['a', 'b']) {
      const shown = await page.evaluate(
        ([k, u, b, f]) => window.tips.show(k, u, b, f),
        [tool.key, names[which], which === 'a', frame],
      );
      if (which === 'a' && shown.picked < tool.picks)
        failures.push(`${tool.key}: ${tool.picks - shown.picked} picks not found`);
      failures.push(...shown.problems);
      const clip = { x: 0, y: 0, width: WIDTH / scale, height: HEIGHT / scale };
      const jpg = await page.screenshot({ type: 'jpeg', quality: 88, clip });
      shots.push({ which, jpg, png: png ? await page.screenshot({ type: 'png', clip }) : null });
    }
    if (failures.length > known) {
      console.log(`${tool.key}: not written`);
      continue;
    }
    for (const shot of shots) {
      writeFileSync(join(out, `${tool.key}-${shot.which}.jpg`), shot.jpg);
      if (shot.png) writeFileSync(join(png, `${tool.key}-${shot.which}.png`), shot.png);
    }
    console.log(`${tool.key}: written`);
  }
} finally {
  korvel.close();
  for (const sp of pages.values()) await sp.close();
}
if (failures.length) {
  console.error(failures.join('\n'));
  process.exitCode = 1;
}

/** The error texts of the features that failed in a rebuild bundle (its JSON summary comes first). */
function failedFeatures(bundle) {
  const n = bundle.readUInt32LE(0);
  const summary = JSON.parse(bundle.subarray(4, 4 + n).toString('utf8'));
  return (summary.features ?? []).filter((s) => s && s.ok === false).map((s) => `${s.id}: ${s.error}`);
}
