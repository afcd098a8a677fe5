// The room's reflections that bodies show, made one cube face at a time.
import type { Scene, WebGLRenderer } from 'three';
import { RoomEnvironment } from 'three/addons/environments/RoomEnvironment.js';
import { reflectionsInPieces, type ReflectionPieces } from './reflectionPieces';

/** The room's blur, in radians, before it is filtered for roughness. */
export const ROOM_BLUR = 0.04;

/** The room's reflections in pieces: run `pieces` in order, then `texture` is the finished map. */
export type RoomReflections = ReflectionPieces;

/** three.js's generator on the room, its draws kept to be drawn face by face. */
export function roomReflections(renderer: WebGLRenderer, room: Scene = new RoomEnvironment()): RoomReflections {
  return reflectionsInPieces(
    renderer,
    (generator) => generator.fromScene(room, ROOM_BLUR),
    () => (room as { dispose?: () => void }).dispose?.(),
  );
}
