// The sketch drag benchmark: node bench/sketchDrag/run.mjs [moves]
// In one headless chromium run: dragging the last point of a ladder sketch of about 1,000 constraints in the
// real sketch editor on the scene (the solve in the part store, the editor's drawing of the open sketch, the
// scene's render and the overlay's layout) per pointer move, against the direct program (the solver called on
// the moved sketch, a bare three.js line set drawn). Median and worst, and the medians of a move's parts.
/* global window */
import { loadavg } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openScenePage, root } from '../../scripts/scenePage.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const moves = Number(process.argv[2] ?? 120);
const cells = 333;
const sp = await openScenePage({ entry: join(here, 'page.ts'), width: 1280, height: 800 });
try {
  // the editor's labels and glyphs are laid out with the program's own styles
  await sp.page.addStyleTag({ path: join(root, 'src/styles/app.css') });
  const fmt = (n) => n.toFixed(2).padStart(7);
  console.log(
    `# node bench/sketchDrag/run.mjs ${moves}  (headless chromium, software WebGL; load average ${loadavg()[0].toFixed(1)})`,
  );
  // rounds 1 and 2 the same; in round 3 each bottom rung also carries a driven dimension (333 more dimension
  // lines and labels to redraw per move; the direct program draws the ladder's lines alone)
  for (let round = 1; round <= 3; round++) {
    const measured = round === 3;
    const ed = await sp.page.evaluate(([c, m, x]) => window.bench.editor(c, m, x), [cells, moves, measured]);
    const dir = await sp.page.evaluate(([c, m]) => window.bench.direct(c, m), [cells, moves]);
    console.log(
      `round ${round}${measured ? ' (measured rungs)' : ''}: ${ed.constraints} constraints, dof ${ed.dof}, point followed ${ed.ok}  ` +
        `editor solve+draw+render per move median ${fmt(ed.median)} ms worst ${fmt(ed.worst)} ms (${ed.over} of ${moves} over 16 ms)   ` +
        `direct solve+draw median ${fmt(dir.median)} ms worst ${fmt(dir.worst)} ms   ` +
        `ratio of medians × ${(ed.median / dir.median).toFixed(2)}`,
    );
    console.log(
      `  medians of the parts of one move (ms): ` +
        Object.entries(ed.parts)
          .map(([k, v]) => `${k} ${v.toFixed(2)}`)
          .join(', '),
    );
  }
  if (sp.errors.length) console.log('page errors:', sp.errors.join('; '));
} finally {
  await sp.close();
}
