// The room's reflections drawn face by face draw exactly what three.js's generator draws in one call.
import { describe, expect, it } from 'vitest';
import { PMREMGenerator } from 'three';
import { RoomEnvironment } from 'three/addons/environments/RoomEnvironment.js';
import { ROOM_BLUR, roomReflections } from './roomReflections';
import { recordingRenderer } from './testRenderer';

describe('room reflections in pieces', () => {
  it('draw the same faces, in the same order and state, as the generator in one call', () => {
    const direct = recordingRenderer();
    new PMREMGenerator(direct.renderer).fromScene(new RoomEnvironment(), ROOM_BLUR);

    const pieced = recordingRenderer();
    const room = roomReflections(pieced.renderer);
    // keeping the draws draws nothing
    expect(pieced.draws).toEqual([]);
    const before = pieced.state();
    for (const piece of room.pieces) {
      piece();
      // each piece leaves the renderer as it found it, so the view's own frames can come between them
      expect(pieced.state()).toEqual(before);
    }
    // the room, its blur there and back, and six roughness levels: six faces each
    expect(room.pieces.length).toBe(6 * (1 + 2 + 6));
    expect(pieced.draws).toEqual(direct.draws);
    expect(room.texture.isPMREMTexture).toBe(true);
    room.dispose();
  });

  it('links the programs of every object and material the faces draw, into their targets, drawing nothing', () => {
    const pieced = recordingRenderer();
    const room = roomReflections(pieced.renderer);
    const before = pieced.state();
    room.link();
    expect(pieced.state()).toEqual(before);
    expect(pieced.draws).toEqual([]);
    for (const piece of room.pieces) piece();
    const drawn = (pieced.draws as { target: unknown; what: unknown; material: unknown }[]).map(
      ({ target, what, material }) => JSON.stringify({ target, what, material }),
    );
    const linked = pieced.linked.map((l) => JSON.stringify(l));
    // the room and its blur at least, each into a target it is drawn into
    expect(linked.length).toBeGreaterThanOrEqual(2);
    for (const l of linked) expect(drawn).toContain(l);
    const pairs = (xs: string[]) => new Set(xs.map((x) => JSON.stringify({ ...JSON.parse(x), target: null })));
    expect(pairs(linked)).toEqual(pairs(drawn));
    room.dispose();
  });

  it('leaves the cube camera drawing as before once the draws are kept', () => {
    const pieced = recordingRenderer();
    roomReflections(pieced.renderer).release();
    const direct = recordingRenderer();
    new PMREMGenerator(direct.renderer).fromScene(new RoomEnvironment(), ROOM_BLUR);
    expect(direct.draws.length).toBe(6 * 9);
  });
});
