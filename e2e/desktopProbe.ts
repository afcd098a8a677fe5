// The probe the desktop test has the desktop host run in its main window (KORVEL_PROBE): the body of an
// async function of `file`. It reports WebGL 2, localStorage, the command bridge's answers (JSON, a text,
// raw bytes, rejections) and whether an event sent from another thread of the core arrives; then it opens
// a box part, waits for the core's rebuild and reports where the 3D view lies, for the picture after it,
// and the graphics readout of the status bar.
import { BOX_PART } from './boxPart';

export const PROBE_SCRIPT =
  String.raw`
  const event = new Promise((resolve) => {
    const delivered = window.__korvelEvent;
    window.__korvelEvent = (name, payload) => {
      if (name === 'korvel-probe') resolve([name, payload]);
      if (delivered) delivered(name, payload);
    };
    setTimeout(() => resolve('no event'), 5000);
  });
  let gl = false, ls = false;
  try { gl = !!document.createElement('canvas').getContext('webgl2'); } catch (e) {}
  try { localStorage.setItem('korvel.probe', '1'); ls = localStorage.getItem('korvel.probe') === '1';
        localStorage.removeItem('korvel.probe'); } catch (e) {}
  const call = async (command, args) => {
    const r = await fetch('/ipc/' + command, { method: 'POST', body: JSON.stringify(args) });
    const type = r.headers.get('Content-Type') || '';
    if (r.status === 200 && type.startsWith('application/octet-stream')) {
      const buffer = await r.arrayBuffer();
      return { status: r.status, type, bytes: Array.from(new Uint8Array(buffer)), arrayBuffer: buffer instanceof ArrayBuffer };
    }
    const text = await r.text();
    return { status: r.status, type, body: r.status === 200 ? JSON.parse(text) : text };
  };
  const bridge = [];
  try {
    bridge.push(await call('save_text', { path: file, text: 'Grüße "1"\n' }));
    bridge.push(await call('load_text', { path: file }));
    bridge.push(await call('load_bytes', { path: file }));
    bridge.push(await call('load_text', { path: file + '.missing' }));
    bridge.push(await call('Rebuild', { doc: '{}' }));
  } catch (e) { bridge.push(String(e)); }
  const received = await event;
  const part = await new Promise((resolve) => {
    const store = window.__korvelStore;
    if (!store) return resolve('no store');
    store.getState().loadDocument(` +
  JSON.stringify(BOX_PART) +
  String.raw`, null);
    let tries = 0;
    const wait = () => {
      const s = store.getState();
      if (!s.rebuilding && s.meshes.length > 0) {
        const r = document.querySelector('.viewport-canvas').getBoundingClientRect();
        // a few frames for the scene to draw the part before the host takes its picture
        let frames = 10;
        const settle = () => (--frames > 0 ? requestAnimationFrame(settle) : resolve({
          bodies: s.meshes.length,
          view: [r.left, r.top, r.width, r.height],
          cssWidth: window.innerWidth,
          renderer: s.rendererInfo,
          graphics: [...document.querySelectorAll('.statusbar .figure')].map((e) => e.textContent)
            .filter((t) => t.startsWith('Graphics')),
        }));
        return requestAnimationFrame(settle);
      }
      if (++tries > 300) return resolve('no rebuild');
      setTimeout(wait, 50);
    };
    wait();
  });
  return JSON.stringify({ webgl2: gl, localStorage: ls, bridge, event: received, part });
`;

/**
 * A probe of the right panel: its own and its content's width, and for every material the material choice's
 * box against the width of the text it shows.
 */
export const PANEL_PROBE_SCRIPT = String.raw`
  for (let i = 0; i < 400 && !document.querySelector('.right-panel .choice-row select'); i++)
    await new Promise((r) => setTimeout(r, 50));
  const panel = document.querySelector('.right-panel');
  const select = panel.querySelector('.choice-row select');
  const was = select.value;
  const materials = [...select.options].map((o) => {
    select.value = o.value;
    return [o.textContent, select.clientWidth, select.scrollWidth];
  });
  select.value = was;
  return JSON.stringify({ panel: [panel.clientWidth, panel.scrollWidth], materials });
`;

/** The close probes' waiting for the page and calling the host. */
const CLOSE_PROBE_HELPERS = String.raw`
  const wait = async (find) => {
    for (let i = 0; i < 600; i++) {
      const found = find();
      if (found) return found;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error('waited in vain for ' + find);
  };
  const call = (command, args) => fetch('/ipc/' + command, { method: 'POST', body: JSON.stringify(args) });
`;

/**
 * A probe that leaves an unsaved change and then answers the question the window manager's close brings
 * (the test sends the close each time the host reports its close guard on): first Cancel, then, after
 * reporting the guard once more, Discard, which ends the program before the probe returns. The question's
 * text and buttons go to `file`.
 */
export const CLOSE_PROBE_SCRIPT =
  CLOSE_PROBE_HELPERS +
  String.raw`
  window.__korvelStore.setState({ dirty: true });
  const ask = await wait(() => document.querySelector('.close-ask'));
  const buttons = [...ask.querySelectorAll('button')];
  await call('save_text', { path: file, text: JSON.stringify({
    message: ask.querySelector('.ask-message').textContent,
    buttons: buttons.map((b) => b.textContent),
  }) });
  buttons.find((b) => b.textContent === 'Cancel').click();
  await wait(() => !document.querySelector('.close-ask'));
  await call('close_guard', { unsaved: true });
  const again = await wait(() => document.querySelector('.close-ask'));
  [...again.querySelectorAll('button')].find((b) => b.textContent === 'Discard').click();
  await new Promise((r) => setTimeout(r, 20000));
  return 'still running';
`;

/**
 * A probe that opens the box part's sketch, saved, and draws a line in it, nothing else changed; then answers the
 * window manager's close as the probe above does (Cancel, then Discard). The question's text, and the open sketch
 * as the Cancel left it, go to `file`.
 */
export const SKETCH_CLOSE_PROBE_SCRIPT =
  CLOSE_PROBE_HELPERS +
  String.raw`
  const store = window.__korvelStore;
  store.getState().loadDocument(` +
  JSON.stringify(BOX_PART) +
  String.raw`, null);
  store.getState().editSketch('s1');
  const drawn = structuredClone(store.getState().sketch);
  drawn.points.push({ id: 'q1', x: 10, y: 5 }, { id: 'q2', x: 30, y: 5 });
  drawn.entities.push({ id: 'lq', kind: 'line', p1: 'q1', p2: 'q2' });
  const took = store.getState().setSketch(drawn);
  const dirtyAfterLine = store.getState().dirty;
  const ask = await wait(() => document.querySelector('.close-ask'));
  const message = ask.querySelector('.ask-message').textContent;
  [...ask.querySelectorAll('button')].find((b) => b.textContent === 'Cancel').click();
  await wait(() => !document.querySelector('.close-ask'));
  const kept = store.getState();
  await call('save_text', { path: file, text: JSON.stringify({
    took, dirtyAfterLine, message,
    kept: { mode: kept.mode, lines: kept.sketch ? kept.sketch.entities.length : null },
  }) });
  await call('close_guard', { unsaved: true });
  const again = await wait(() => document.querySelector('.close-ask'));
  [...again.querySelectorAll('button')].find((b) => b.textContent === 'Discard').click();
  await new Promise((r) => setTimeout(r, 20000));
  return 'still running';
`;
