// Code that loads on first use (an environment's views, writers and libraries, split off the main script): a
// failed load becomes one text that says what could not be loaded, so the user reads it in a toast.
import { errorLine } from './errors';

/** Loads a piece of code; a failure rejects with "{what} could not be loaded: {reason}". */
export async function loadCode<T>(what: string, load: () => Promise<T>): Promise<T> {
  try {
    return await load();
  } catch (e) {
    throw new Error(`${what} could not be loaded: ${errorLine(e)}`, { cause: e });
  }
}
