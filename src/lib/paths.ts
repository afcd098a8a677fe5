// File names taken from the paths the dialogs and the core hand over, with either kind of slash.

/** The file name after the last slash or backslash; empty when the path ends in one. */
export function lastPathComponent(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

/** The file name without its folder and without the extension `extension` matches (by default any last one). */
export function baseName(path: string, extension: RegExp = /\.\w+$/): string {
  return lastPathComponent(path).replace(extension, '');
}

/** The question before the existing file at `path` is replaced. */
export const existsText = (path: string) => `${lastPathComponent(path) || path} already exists. Replace it?`;

// "." + a name + ".korvel-tmp-" + six letters or digits + an extension of up to 15 more characters: the shape the
// core gives the temporary files of its saves.
const TEMPORARY_NAME = /^\..+\.korvel-tmp-[A-Za-z0-9]{6}(\.[^.]{1,15})?$/;

/** Whether the file at `path` has the name of a temporary file the core writes while it saves. */
export function isTemporaryName(path: string): boolean {
  return TEMPORARY_NAME.test(lastPathComponent(path));
}

/** Why a document is not saved under the name of a temporary file. */
export const temporaryNameText = (path: string) =>
  `Not saved: ${lastPathComponent(path)} is named like the temporary files Korvel writes while saving. Choose another name.`;
