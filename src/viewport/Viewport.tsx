// The 3D view of the part, sheet-metal, render and mesh environments: the scene on its host element, kept
// in step with the part store, and the chrome around it (navigation bar, display menu, view-cube home
// button, mode banner and frame, hint line, tool card, readouts).
import { Fragment, useEffect, useRef, useState } from 'react';
import { ACESFilmicToneMapping, OrthographicCamera, WebGLRenderer } from 'three';
import { Scene, type SavedView } from './Scene';
import { viewCanvas, type ViewCanvas } from './scene/viewCanvas';
import { graphicsDone } from './scene/warmQueue';
import { liveView, publishView, useEnvironments } from '../environments/registry';
import { ViewportController, type MenuRequest } from './controller';
import { useSketchCursor } from './sketch/SketchEditor';
import { useMesh } from '../mesh/store';
import { toolLabel, toolName } from './sketch/tools';
import { fmtLenFixed } from '../model/units';
import { MarkingMenu } from '../components/ui/MarkingMenu';
import { modelMenu } from './rules/modelMenu';
import { menuPlace } from './rules/wiring';
import type { Hit } from './Scene';
import { useStore } from '../model/store';
import { activeFeatures } from '../model/store/features';
import { BACKGROUNDS, VISUAL_STYLES } from '../model/store/view';
import type { StoreState } from '../model/store/state';
import type { V3 } from '../model/types';
import { Icon } from '../components/ui/Icons';
import { useDragReadout } from './dragReadout';
import { RenderProgress } from './RenderProgress';
import { useCardAside } from './cardAside';
import { FlatPatternPanel } from '../drawing/flat/FlatPatternPanel';
import {
  activeStep,
  bannerOf,
  commandSteps,
  commandTip,
  finishText,
  hintLine,
  stepLine,
  stepMark,
  valuesText,
  type ToolStep,
} from './rules/card';

declare module '../environments/registry' {
  interface LiveViews {
    /** The mounted viewport's link to the store and scene. */
    viewport: ViewportController;
    scene: Scene;
  }
}

/** The mounted viewport, or null while no 3D view is mounted. */
const activeViewport = () => liveView('viewport');

const themeLight = () => document.documentElement.dataset.theme === 'light';

export function Viewport() {
  const host = useRef<HTMLDivElement>(null);
  const [hovered, setHovered] = useState<Hit | null>(null);
  const [menu, setMenu] = useState<MenuRequest | null>(null);
  useEffect(() => {
    const el = host.current!;
    let off: (() => void) | null = null;
    let gone = false;
    // the graphics start after the interface's first paint: making the WebGL context and its first programs
    // takes long in software GL, and the window should show its ribbon and panels meanwhile. The context is
    // made in a task of its own, the view once the graphics have set the context up.
    const cancel = afterPaint(() => {
      const made = viewCanvas(el);
      void graphicsDone(made.gl).then(() => {
        if (!gone) off = mountScene(el, setHovered, setMenu, made);
        else made.gl?.getExtension('WEBGL_lose_context')?.loseContext();
      });
    });
    return () => {
      gone = true;
      cancel();
      off?.();
    };
  }, []);
  const planeOffset = useDragReadout().planeOffset;
  const frame = useStore((s) => bannerOf(bannerState(s, planeOffset))?.kind ?? null);
  return (
    <div className={`viewport${frame ? ` framed frame-${frame}` : ''}`} data-testid="viewport">
      <div ref={host} className="viewport-canvas" />
      <ModeBanner />
      <ViewOverlays />
      {/* the hints stack above the navigation bar: none covers another or a button */}
      <div className="view-dock">
        <ViewHints />
        <HintLine hovered={hovered} />
        <RenderProgress studio={liveStudio} />
        <NavBar />
      </div>
      <button className="view-home" title="Home view (F6)" onClick={() => useStore.getState().requestView('iso')}>
        <Icon name="home" size={16} />
      </button>
      <NavPill />
      <ToolCard />
      <ExtraViews />
      <DragTip />
      <Readout />
      <FlatPatternPanel />
      {menu ? <ModelMarkingMenu menu={menu} host={host.current} close={() => setMenu(null)} /> : null}
    </div>
  );
}

/** Makes the 3D view on its host and publishes it; the returned function takes it down again. */
function mountScene(
  el: HTMLDivElement,
  setHovered: (h: Hit | null) => void,
  setMenu: (m: MenuRequest | null) => void,
  made: ViewCanvas,
): () => void {
  const scene = new Scene(el, made);
  const ctl = new ViewportController(scene, themeLight);
  // the shell parks the camera with a document and saves the picture through the registry
  const unpublish = [
    publishView('viewport', ctl),
    publishView('scene', scene),
    publishView('view', {
      camera: () => scene.saveView(),
      setCamera: (saved) => scene.restoreView(saved as SavedView),
      picture: () => scene.capture(),
    }),
  ];
  const ro = new ResizeObserver(() => scene.resize());
  ro.observe(el);
  const mo = new MutationObserver(() => ctl.themeChanged());
  mo.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
  const stop = ctl.onHover(setHovered);
  const stopMenu = ctl.onMenu(setMenu);
  return () => {
    stop();
    stopMenu();
    mo.disconnect();
    ro.disconnect();
    unpublish.forEach((off) => off());
    ctl.dispose();
    scene.dispose();
  };
}

/**
 * Runs fn once the page has painted: after the next animation frame, or after 60 ms where a hidden window gets
 * no frames. The returned function cancels it.
 */
function afterPaint(fn: () => void): () => void {
  let timer = 0;
  let done = false;
  const go = () => {
    if (done) return;
    done = true;
    cancelAnimationFrame(raf);
    clearTimeout(fallback);
    timer = window.setTimeout(fn, 0);
  };
  const raf = requestAnimationFrame(go);
  const fallback = window.setTimeout(go, 60);
  return () => {
    done = true;
    cancelAnimationFrame(raf);
    clearTimeout(fallback);
    clearTimeout(timer);
  };
}

function ModelMarkingMenu({ menu, host, close }: { menu: MenuRequest; host: HTMLElement | null; close: () => void }) {
  const s = useStore.getState();
  const r = host?.getBoundingClientRect() ?? { left: 0, top: 0, width: window.innerWidth, height: window.innerHeight };
  const at = menuPlace(menu.x - r.left, menu.y - r.top, r.width, r.height);
  const m = modelMenu(s, menu.hit, menu.last, {
    ...s,
    endMode: () => {
      s.endMeasure();
      s.endPlanePick();
    },
    setOriginPlanes: s.setOriginPlanes,
  });
  return (
    <MarkingMenu x={at.x + r.left} y={at.y + r.top} radial={m.radial} list={m.list} listTitle="More" onClose={close} />
  );
}

/** The environments' views over the 3D view, before its own chrome so that this can make room for them. */
function ViewOverlays() {
  const envs = useEnvironments((s) => s.envs);
  return (
    <>
      {Object.values(envs).map((env) =>
        env?.viewOverlay ? <Fragment key={env.id}>{env.viewOverlay()}</Fragment> : null,
      )}
    </>
  );
}

/** The environments' own hint lines, above the view's. */
function ViewHints() {
  const envs = useEnvironments((s) => s.envs);
  return (
    <>{Object.values(envs).map((env) => (env?.viewHint ? <Fragment key={env.id}>{env.viewHint()}</Fragment> : null))}</>
  );
}

/** The render studio of the mounted view, while one runs. */
const liveStudio = () => activeViewport()?.scene.studio ?? null;

/** The tip by the pointer while something is dragged or a 3D sketch point is placed. */
function DragTip() {
  const tip = useDragReadout().tip;
  return tip ? (
    <div className="drag-tip" style={{ left: tip.x, top: tip.y }}>
      {tip.text}
    </div>
  ) : null;
}

const bannerState = (s: StoreState, planeOffset: string | null = null) => ({
  ...s,
  features: s.features,
  sketchName: s.editSketchId ? s.features.find((f) => f.id === s.editSketchId)?.name : undefined,
  toolName: toolName(s.sketchTool),
  planeOffset,
});

function ModeBanner() {
  const offset = useDragReadout().planeOffset;
  const banner = useStore((s) => {
    const b = bannerOf(bannerState(s, offset));
    return b ? JSON.stringify(b) : null;
  });
  if (!banner) return null;
  const b = JSON.parse(banner) as NonNullable<ReturnType<typeof bannerOf>>;
  const act = () => {
    const s = useStore.getState();
    if (b.button === 'Finish Sketch') s.finishSketch();
    else if (b.button === 'Done') s.endMeasure();
    else if (s.command) s.cancelCommand();
    else if (s.pickingSketchPlane) s.endPlanePick();
  };
  return (
    <div className={`mode-banner banner-${b.kind}`}>
      <Icon name={b.icon} size={20} />
      <div className="mode-banner-text">
        <div className="mode-banner-title">{b.title}</div>
        <div className="mode-banner-line">{b.line}</div>
      </div>
      {b.button ? (
        <button className="btn" onClick={act}>
          {b.button}
        </button>
      ) : null}
    </div>
  );
}

type NavMode = 'pan' | 'zoom' | 'orbit';

function NavBar() {
  const nav = useStore((s) => s.navMode);
  const [menu, setMenu] = useState(false);
  const toggle = (m: NavMode) => useStore.getState().setNavMode(nav === m ? null : m);
  const zoom = (f: number) => activeViewport()?.scene.zoomBy(f);
  const button = (title: string, icon: string, run: () => void, on = false) => (
    <button className={`nav-btn${on ? ' on' : ''}`} title={title} aria-label={title} onClick={run}>
      <Icon name={icon} size={16} />
    </button>
  );
  return (
    <div className="nav-bar">
      {button('Pan (middle mouse)', 'pan', () => toggle('pan'), nav === 'pan')}
      {button('Zoom (wheel)', 'zoom', () => toggle('zoom'), nav === 'zoom')}
      {button('Free Orbit (Shift + middle / right drag)', 'orbit', () => toggle('orbit'), nav === 'orbit')}
      <span className="nav-sep" />
      {button('Zoom All', 'fit', () => useStore.getState().requestView('fit'))}
      {button('Zoom In', 'plus', () => zoom(1.25))}
      {button('Zoom Out', 'minus', () => zoom(0.8))}
      {button('Look At (selected face)', 'lookAt', () => useStore.getState().requestView('lookAt'))}
      <span className="nav-sep" />
      {button('Display settings - visual style, visibility, camera', 'eye', () => setMenu(!menu), menu)}
      {menu ? <DisplayMenu close={() => setMenu(false)} /> : null}
    </div>
  );
}

function DisplayMenu({ close }: { close: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const view = useStore((s) => s.view);
  const planes = useStore((s) => s.showOriginPlanes);
  const colors = useStore((s) => s.options.colors);
  useEffect(() => {
    const away = (e: PointerEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) close();
    };
    window.addEventListener('pointerdown', away, true);
    return () => window.removeEventListener('pointerdown', away, true);
  }, [close]);
  const s = () => useStore.getState();
  const item = (key: string, mark: string, label: string, run: () => void, extra?: React.ReactNode) => (
    <button key={key} className="menu-item" onClick={run}>
      <span className="menu-mark">{mark}</span>
      {extra}
      <span className="menu-label">{label}</span>
    </button>
  );
  const bg = view.background ?? 'theme';
  return (
    <div ref={ref} className="display-menu" role="menu">
      <div className="menu-head">Visual Style</div>
      {VISUAL_STYLES.map((v) =>
        item(
          v.id,
          view.style === v.id ? '•' : '',
          v.label,
          () => s().setView({ style: v.id }),
          <kbd>{`Ctrl+${v.key}`}</kbd>,
        ),
      )}
      <div className="menu-head">Object Visibility</div>
      {item('planes', planes ? '✓' : '', 'Origin Planes', () => s().setOriginPlanes(!planes))}
      {item('sketches', view.sketches !== false ? '✓' : '', 'Sketches', () =>
        s().setView({ sketches: view.sketches === false }),
      )}
      {item('work', view.workFeatures !== false ? '✓' : '', 'Work Features', () =>
        s().setView({ workFeatures: view.workFeatures === false }),
      )}
      {item('grid', view.grid ? '✓' : '', 'Grid', () => s().setView({ grid: !view.grid }))}
      <div className="menu-head">Environment</div>
      {BACKGROUNDS.map(([id, name, css]) => {
        const custom = id === 'custom';
        const noColours = custom && !colors?.bgTop && !colors?.bgBottom;
        return item(
          id,
          bg === id ? '•' : '',
          noColours ? 'Custom colours…' : name,
          () => (noColours ? s().setDialog('options') : s().setView({ background: id })),
          <span className="swatch" style={{ background: css ?? 'var(--viewport-bg)' }} />,
        );
      })}
      <div className="menu-head">Layout</div>
      {item('quad', view.quad ? '✓' : '', 'Multiple Views (Top / Front / Right)', () =>
        s().setView({ quad: !view.quad }),
      )}
      <div className="menu-head">Camera</div>
      {item('ortho', view.perspective ? '' : '✓', 'Orthographic', () => s().setView({ perspective: false }))}
      {item('persp', view.perspective ? '✓' : '', 'Perspective', () => s().setView({ perspective: true }))}
    </div>
  );
}

const NAV_NAME: Record<NavMode, string> = { orbit: 'Orbit', pan: 'Pan', zoom: 'Zoom' };

function NavPill() {
  const nav = useStore((s) => s.navMode);
  useEffect(() => {
    // caught before every other handler, also in text fields; the key still reaches them
    const esc = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && useStore.getState().navMode) useStore.getState().setNavMode(null);
    };
    window.addEventListener('keydown', esc, true);
    return () => window.removeEventListener('keydown', esc, true);
  }, []);
  if (!nav) return null;
  return (
    <div className="nav-pill">
      <b>{`${NAV_NAME[nav]} mode`}</b>
      <span>{`drag to ${NAV_NAME[nav].toLowerCase()} · a click still selects`}</span>
      <button className="btn" onClick={() => useStore.getState().setNavMode(null)}>
        Turn off <kbd>Esc</kbd>
      </button>
    </div>
  );
}

function StepList({ steps, pick, onPick }: { steps: ToolStep[]; pick: string | null; onPick?: (s: ToolStep) => void }) {
  const active = activeStep(steps, (pick ?? null) as never);
  return (
    <ol className="tool-steps">
      {steps.map((st, i) => {
        const clickable = !!onPick && !!st.pick && st.pick !== pick;
        return (
          <li
            key={i}
            className={`tool-step${i === active ? ' active' : ''}${st.done ? ' done' : ''}${clickable ? ' clickable' : ''}`}
            onClick={clickable ? () => onPick!(st) : undefined}
          >
            <span className="tool-step-mark">{stepMark(st, i, steps.length)}</span>
            <span>{stepLine(st)}</span>
          </li>
        );
      })}
    </ol>
  );
}

/**
 * The tool card: embedded at the top of a 3D command's panel (its steps), or as a card of its own for
 * choosing a sketch plane and Measure. A command's card is only drawn embedded.
 */
export function ToolCard({ embedded = false }: { embedded?: boolean }) {
  const command = useStore((s) => s.command);
  const features = useStore((s) => s.features);
  const marker = useStore((s) => s.marker);
  const units = useStore((s) => s.units);
  const picking = useStore((s) => s.pickingSketchPlane);
  const measure = useStore((s) => s.measure);
  const mode = useStore((s) => s.mode);
  const sketchTool = useStore((s) => s.sketchTool);
  const prompt = useStore((s) => s.sketchPrompt);
  const fit = useMesh((s) => s.fit);
  if (embedded) {
    if (!command) return null;
    const ctx = { features: activeFeatures({ features, marker }), unit: units };
    const steps = commandSteps(command, ctx);
    const values = valuesText(command, ctx);
    const lines: ToolStep[] = [...steps];
    if (values) lines.push({ label: values });
    lines.push({ label: finishText(command) });
    const tip = commandTip(command, ctx);
    return (
      <div className="tool-card embedded">
        <StepList steps={lines} pick={command.pick} onPick={(st) => useStore.getState().setPick(st.pick!)} />
        {tip ? <div className="tool-tip-line">{tip}</div> : null}
      </div>
    );
  }
  if (command) return null;
  let card: CardContent | null = null;
  if (mode === 'sketch') {
    const base = { icon: sketchTool, name: toolLabel(sketchTool) };
    if (sketchTool === 'select')
      card = {
        ...base,
        steps: [{ label: 'Click or box-select geometry  ·  drag it to move it  ·  Delete removes' }],
        tip: 'Box left→right = fully inside, right→left = touching  ·  click a dimension to edit it',
        cancel: null,
        run: () => {},
      };
    else
      card = {
        ...base,
        steps: prompt ? [{ label: prompt.step }] : [],
        tip: prompt?.tip ?? '',
        cancel: 'Cancel',
        // the editor's own Escape first (a half-drawn shape, an open box); else back to Select
        run: () => {
          if (!liveView('sketchEditor')?.keys({ key: 'Escape', ctrlKey: false, metaKey: false, shiftKey: false }))
            useStore.getState().setSketchTool('select');
        },
        ok: () =>
          void liveView('sketchEditor')?.keys({ key: 'Enter', ctrlKey: false, metaKey: false, shiftKey: false }),
      };
  } else if (fit) {
    const flat = fit === 'plane';
    card = {
      icon: flat ? 'plane' : 'cylinder',
      name: flat ? 'Fit Plane to Scan' : 'Fit Cylinder to Scan',
      steps: [{ label: flat ? 'Click a flat area of the scan' : 'Click a round area of the scan (shaft or hole)' }],
      tip: 'The area around the click that matches is used for the fit',
      cancel: 'Cancel',
      run: () => useMesh.getState().cancelFit(),
    };
    // choosing a sketch plane has no card of its own: the mode banner above where it would stand and the hint
    // line say all it would, and two cards saying the same stacked at the top left
  } else if (measure && !picking) {
    const n = measure.pts.length;
    card = {
      icon: 'measure',
      name: 'Measure',
      steps: [
        { label: 'Click the first point, edge or face', done: n >= 1 },
        { label: 'Click the second one', done: n >= 2 },
        { label: 'Read the result in the panel  ·  click again to measure again' },
      ],
      tip: 'Two flat faces give the face distance (parallel) or the angle between them',
      cancel: 'Done',
      run: () => useStore.getState().endMeasure(),
    };
  }
  return card ? <FloatingCard card={card} /> : null;
}

interface CardContent {
  icon: string;
  name: string;
  steps: ToolStep[];
  tip: string;
  cancel: string | null;
  run: () => void;
  ok?: () => void;
}

/** Where the separate card sits when nothing is in its way: the top left, under the mode banner. */
const CARD_HOME = { left: 10, top: 70 };

/** The separate card over the view, moved aside from what it would cover. */
function FloatingCard({ card }: { card: CardContent }) {
  const ref = useRef<HTMLDivElement>(null);
  const place = useCardAside(ref, CARD_HOME);
  return (
    <div className="tool-card" ref={ref} style={place ?? CARD_HOME}>
      <div className="tool-card-head">
        <Icon name={card.icon} size={18} />
        <b>{card.name}</b>
        {card.ok ? (
          <button className="btn" title="Finish this step / the tool (Enter)" onClick={card.ok}>
            OK <kbd>Enter</kbd>
          </button>
        ) : null}
        {card.cancel ? (
          <button className="btn" title="Cancel / leave the tool (Esc)" onClick={card.run}>
            {card.cancel}
            {card.cancel === 'Done' ? null : (
              <>
                {' '}
                <kbd>Esc</kbd>
              </>
            )}
          </button>
        ) : null}
      </div>
      <StepList steps={card.steps} pick={null} />
      <div className="tool-tip-line">{card.tip}</div>
    </div>
  );
}

function HintLine({ hovered }: { hovered: Hit | null }) {
  const text = useStore((s) =>
    hintLine(
      {
        ...s,
        selectTool: s.sketchTool === 'select',
        sketchStep: s.sketchPrompt?.step ?? null,
        hoveredFace: hovered?.kind === 'face' ? (hovered.label ?? 'other') : null,
      },
      { features: activeFeatures(s), unit: s.units },
    ),
  );
  return text ? <div className="hint-line">{text}</div> : null;
}

function Readout() {
  const info = useStore((s) => (s.env === 'render' ? null : s.rendererInfo));
  return (
    <>
      <SketchCursor />
      {info ? (
        <div className="renderer-info" title="Graphics backend (WebGL 2 through the web view)">
          {info}
        </div>
      ) : null}
    </>
  );
}

/** The cursor's sketch coordinates while a sketch is open. */
function SketchCursor() {
  const p = useSketchCursor((c) => c.p);
  const sketching = useStore((s) => s.mode === 'sketch');
  const unit = useStore((s) => s.units);
  if (!p || !sketching) return null;
  return (
    <div className="sketch-cursor" data-testid="sketch-cursor">
      {`X ${fmtLenFixed(p[0], 2, unit)}   Y ${fmtLenFixed(p[1], 2, unit)}`}
    </div>
  );
}

const AUX_VIEWS: readonly { label: string; name: string; dir: V3; up: V3 }[] = [
  { label: 'TOP', name: 'top', dir: [0, 1, 0], up: [0, 0, -1] },
  { label: 'FRONT', name: 'front', dir: [0, 0, 1], up: [0, 1, 0] },
  { label: 'RIGHT', name: 'right', dir: [1, 0, 0], up: [0, 1, 0] },
];

/** The quad layout's three extra views, each with its own renderer, drawn after every main frame. */
function ExtraViews() {
  const on = useStore((s) => !!s.view.quad && s.env !== 'render');
  if (!on) return null;
  return (
    <div className="extra-views">
      {AUX_VIEWS.map((v) => (
        <AuxView key={v.name} {...v} />
      ))}
    </div>
  );
}

function AuxView({ label, name, dir, up }: (typeof AUX_VIEWS)[number]) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const scene = activeViewport()?.scene;
    const el = ref.current;
    if (!scene || !el) return;
    const renderer = new WebGLRenderer({ antialias: true, alpha: true });
    renderer.setPixelRatio(window.devicePixelRatio || 1);
    renderer.toneMapping = ACESFilmicToneMapping;
    renderer.domElement.className = 'extra-view-canvas';
    el.appendChild(renderer.domElement);
    const camera = new OrthographicCamera(-1, 1, 1, -1, -100000, 100000);
    const draw = () => {
      const w = Math.max(1, el.clientWidth);
      const h = Math.max(1, el.clientHeight);
      renderer.setSize(w, h, false);
      scene.renderAux(renderer, camera, dir, up, w / h);
    };
    const stop = scene.addRenderListener(draw);
    const ro = new ResizeObserver(draw);
    ro.observe(el);
    draw();
    return () => {
      stop();
      ro.disconnect();
      renderer.dispose();
      renderer.domElement.remove();
    };
  }, [dir, up]);
  return (
    <div
      ref={ref}
      className="extra-view"
      title={`${label} view - click to turn the main view this way`}
      onClick={() => activeViewport()?.scene.setView(name)}
    >
      <span className="extra-view-label">{label}</span>
    </div>
  );
}
