// The open lists of environment ids, their states and the commands they run: each environment adds its own
// where it lives, by merging into these interfaces:
//   declare module '../environments/ids' {
//     interface EnvironmentStates { drawing: Record<string, never> }
//     interface CommandArgs { 'drawing.base': void }
//   }

/** What the shell shows of each environment's state, by environment id. */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface EnvironmentStates {}

/** Every command the shell runs by id, with its argument (void: none). */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface CommandArgs {}

export type EnvironmentId = keyof EnvironmentStates & string;

export type CommandId = keyof CommandArgs & string;

/** The moment the shell routes by: an open sketch, and every environment's state (each says there whether it is
 * open). */
export interface ShellState {
  sketching: boolean;
  states: { [K in EnvironmentId]?: EnvironmentStates[K] };
}
