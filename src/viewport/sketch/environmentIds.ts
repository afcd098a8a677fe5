// The sketch editor's id, state and commands in the environment registry; the editor registers them while a
// sketch is open, and the part modeller asks its keys.
export {};

declare module '../../environments/ids' {
  interface EnvironmentStates {
    sketch: {
      /** The editor holds no tool state (no half-drawn shape, no typed value). */
      idle: boolean;
    };
  }
  interface CommandArgs {
    'sketch.ok': void;
    'sketch.cancel': void;
    'sketch.autoConstrain': void;
    /** Drives a dimension: the one given, else the selected one. */
    'sketch.drive': string | undefined;
    'sketch.editDimension': string;
    'sketch.deleteConstraints': void;
    'sketch.delete': void;
    /** Construction, centerline or center point on the sketch selection. */
    'sketch.format': 'construction' | 'centerline' | 'centerPoint';
  }
}
