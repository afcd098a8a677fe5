// The tool-tip scenes of the render studio's tools: one part on the studio's stage, under each lighting, with
// the floor shown and hidden, and before and after an appearance is given to it.
import { DEFAULT_RENDER } from '../../src/model/store/view';
import type { RenderSettings } from '../../src/model/store/state';
import { RENDER_TOOLS } from '../../src/render/tips';
import { tipTools, type TipTool } from './tools';

/** What the studio is given: its settings and the appearance of each body. */
export interface StudioLook {
  settings: RenderSettings;
  looks: Record<number, string>;
}

/** A studio tool's scene: the part, seen on the stage before the tool and after it. */
export interface StudioTip extends TipTool {
  studio: { before: StudioLook; after: StudioLook };
}

/** The look of a part given this appearance, in the quick preview. */
const look = (settings: Partial<RenderSettings>, appearance?: string): StudioLook => ({
  settings: { ...DEFAULT_RENDER, ...settings, raytrace: false },
  looks: appearance ? { 0: appearance } : {},
});

export function renderTips(): StudioTip[] {
  // a turned part: round and flat faces to catch the light
  const turned = tipTools().find((t) => t.key === 'revolve')!;
  const part = [...turned.before, ...turned.added];
  const T = RENDER_TOOLS;
  const tip = (key: string, before: StudioLook, after: StudioLook): StudioTip => ({
    key,
    before: part,
    added: [],
    studio: { before, after },
  });
  const brushed = 'steelBrushed';
  return [
    ...(['studio', 'soft', 'dark', 'sky'] as const).map((l) =>
      tip(T[l].key, look({ lighting: l }, brushed), look({ lighting: l }, brushed)),
    ),
    tip(T.ground.key, look({ ground: false }, brushed), look({ ground: true }, brushed)),
    tip(T.appearance.key, look({}), look({}, 'aluBlue')),
  ];
}
