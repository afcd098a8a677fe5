// A large file's text sent to the host in pieces ahead of its save, which then names the upload in place of the
// text (see `SentText`).
import { invoke } from './api';

/** A new upload's name. */
export const beginUpload = () => invoke<string>('save_upload_begin', {});

/** The piece numbered `index` (from 0) of the upload's text; the host refuses one out of order. */
export const uploadPiece = (upload: string, index: number, text: string) =>
  invoke<void>('save_upload_piece', { upload, index, text });

/** Lets go of an upload (nothing when the host already did, as after a save that wrote it). */
export const endUpload = (upload: string) => invoke<void>('save_upload_end', { upload });
