// Writing a drawing file's bytes through the core, shared by the drawing writers and the flat pattern's DXF.
import { saveBase64 } from '../kernel/api';
import { dxfBytes } from './writers/dxf';

/** Base64 of bytes, encoded in pieces so a large file never exceeds an argument limit. */
export function base64Of(bytes: Uint8Array): string {
  const CHUNK = 32768;
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/** Writes a DXF file's text as its bytes: plain ASCII. */
export function saveDxf(path: string, text: string): Promise<void> {
  return saveBase64(path, base64Of(dxfBytes(text)));
}
