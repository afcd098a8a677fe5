// The marking menu of the 3D view in the model environment: what the radial slots and the list hold for
// the state and for what lies under the cursor.
import type { MenuItem, Radial } from '../../components/ui/MarkingMenu';
import { FEATURE_KINDS, type CommandKind } from '../../model/kinds';
import type { DocState, StoreState } from '../../model/store/state';
import { planeFromFace } from '../../model/planes';
import type { Hit } from '../geom/pickRules';

export interface ModelMenu {
  radial: Partial<Record<Radial, MenuItem>>;
  list: MenuItem[];
}

type MenuState = Pick<DocState, 'command' | 'pickingSketchPlane' | 'measure' | 'hiddenBodies' | 'showOriginPlanes'>;
type Actions = Pick<
  StoreState,
  | 'startCommand'
  | 'okCommand'
  | 'cancelCommand'
  | 'startSketch'
  | 'beginSketchPlanePick'
  | 'editSketch'
  | 'startMeasure'
  | 'toggleBody'
  | 'showAllBodies'
  | 'requestView'
  | 'undo'
  | 'presetDraft'
> & {
  /** Ends Measure or the plane pick, the modes without a command of their own. */
  endMode(): void;
  setOriginPlanes(on: boolean): void;
};

/** The menu for a right click on `hit` (a face, plane or region, or nothing); `last` is the last started command. */
export function modelMenu(s: MenuState, hit: Hit | null, last: CommandKind | null, a: Actions): ModelMenu {
  const radial: Partial<Record<Radial, MenuItem>> = {};
  if (last) radial.n = { label: `Repeat ${FEATURE_KINDS[last].label}`, run: () => a.startCommand(last) };
  if (s.command || s.pickingSketchPlane || s.measure) {
    radial.e = { label: 'OK', icon: 'check', disabled: !s.command, run: () => a.okCommand() };
    radial.w = {
      label: 'Cancel',
      icon: 'x',
      run: () => (s.command && !s.measure ? a.cancelCommand() : a.endMode()),
    };
  } else {
    if (hit?.kind === 'plane' && hit.plane) {
      const plane = hit.plane;
      radial.w = { label: 'New Sketch', icon: 'sketch', run: () => a.startSketch(plane, undefined, hit.work) };
    } else if (hit?.kind === 'face' && hit.normal) {
      const { point, normal } = hit;
      radial.w = {
        label: 'New Sketch',
        icon: 'sketch',
        run: () => a.startSketch(planeFromFace(point, normal), { point, normal }),
      };
    } else {
      radial.w = { label: 'Start 2D Sketch', icon: 'sketch', run: () => a.beginSketchPlanePick() };
    }
    radial.e = { label: 'Extrude', icon: 'extrude', run: () => a.startCommand('extrude') };
    radial.ne = { label: 'Hole', icon: 'hole', run: () => a.startCommand('hole') };
    radial.nw = { label: 'Fillet', icon: 'fillet', run: () => a.startCommand('fillet') };
    radial.se = { label: 'Measure', icon: 'measure', run: () => a.startMeasure() };
    if (hit?.kind === 'region' && hit.sketch) {
      const id = hit.sketch;
      radial.sw = { label: 'Edit Sketch', icon: 'sketch', run: () => a.editSketch(id) };
    } else if (hit?.kind === 'face' && hit.body != null) {
      const body = hit.body;
      radial.sw = { label: 'Hide Body', icon: 'eyeOff', run: () => a.toggleBody(body) };
    } else {
      radial.sw = { label: 'Home View', icon: 'home', run: () => a.requestView('iso') };
    }
  }
  const list: MenuItem[] = [];
  if (!s.command && hit?.kind === 'face' && hit.body != null) {
    const body = hit.body;
    list.push(
      {
        label: `Move body ${body + 1}`,
        run: () => {
          a.startCommand('moveBody');
          a.presetDraft({ body });
        },
      },
      { label: `Hide body ${body + 1}`, run: () => a.toggleBody(body) },
    );
  }
  if (s.hiddenBodies.length) {
    list.push({ label: `Show all bodies (${s.hiddenBodies.length} hidden)`, run: () => a.showAllBodies() });
  }
  list.push(
    { label: 'Home View (F6)', run: () => a.requestView('iso') },
    { label: 'Zoom All', run: () => a.requestView('fit') },
    { label: 'Show Origin Planes', check: s.showOriginPlanes, run: () => a.setOriginPlanes(!s.showOriginPlanes) },
    { label: 'Undo', run: () => a.undo() },
  );
  return { radial, list };
}
