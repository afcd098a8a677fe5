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
