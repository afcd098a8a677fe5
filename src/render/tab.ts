// The render studio's ribbon tab: rendering, the lighting scene and leaving the studio.
import { useStore, type StoreState } from '../model/store';
import { environment, liveView, patchState } from '../environments/registry';
import type { Btn, Panel } from '../environments/ribbon';
import { commandOr } from '../components/ui/commands';
import { setPanel } from '../components/partModeller/tabs';
import { RENDER_TOOLS as T } from './tips';

const S = () => useStore.getState();

/** Render Image: ray tracing on, and the studio's tracer started where it waited to be asked. */
function renderImage(): void {
  S().setRender({ raytrace: true });
  const slot = liveView('scene')?.studioSlot;
  if (!slot?.live) return;
  slot.startTracing();
  if (slot.live.fallback == null) patchState('render', { tracer: true });
}

export function studioTab(s: StoreState): Panel[] {
  const LIGHT_ICON = { studio: 'lighting', soft: 'lightSoft', dark: 'lightDark', sky: 'lightSky' };
  const light = (l: 'studio' | 'soft' | 'dark' | 'sky', label: string): Btn => ({
    icon: LIGHT_ICON[l],
    label,
    img: T[l].key,
    active: s.render.lighting === l,
    run: () => S().setRender({ lighting: l }),
  });
  return [
    {
      title: 'Render',
      cols: [
        {
          icon: 'render',
          label: 'Render Image',
          img: T.image.key,
          // path tracing is only under way while a renderer is there to do it
          active: s.render.raytrace && environment('render')?.state?.tracer === true,
          run: renderImage,
        },
        { icon: 'image', label: 'Save Image', img: T.save.key, run: commandOr('file.saveImage', 'Save Image') },
        {
          icon: 'play',
          label: 'Realtime',
          img: T.realtime.key,
          active: !s.render.raytrace,
          run: () => S().setRender({ raytrace: false }),
        },
      ],
    },
    {
      title: 'Scene',
      cols: [
        [light('studio', 'Studio'), light('soft', 'Soft Light')],
        [light('dark', 'Dark Stage'), light('sky', 'Outdoor')],
        [
          {
            icon: 'ground',
            label: 'Ground Plane',
            img: T.ground.key,
            active: s.render.ground,
            run: () => S().setRender({ ground: !S().render.ground }),
          },
          {
            icon: 'appearance',
            label: 'Appearance',
            img: T.appearance.key,
            active: s.panel === 'appearance',
            run: setPanel('appearance'),
          },
        ],
      ],
    },
    {
      title: 'Exit',
      cols: [{ icon: 'exit', label: 'Finish Render Studio', key: 'Esc', run: () => S().setEnv('model') }],
    },
  ];
}
