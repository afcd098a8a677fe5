// The command bridge to the core: every call from the page to the desktop program goes through here.
//
// Commands: `invoke(command, args)` POSTs the JSON arguments to /ipc/<command> on the page's own origin.
// The answer is JSON (null, a list, a record, a string for text results), or raw bytes
// (application/octet-stream, resolved as an ArrayBuffer); any other status rejects with an Error whose
// message is the core's rejection text.
//
// Two hosts serve the page:
// - the desktop program (GTK + WebKitGTK) serves it under the korvel: scheme; it delivers events by
//   calling `window.__korvelEvent(name, payload)` in every page;
// - the loopback host (`korvel --serve`) serves it over http://127.A.B.C (an address of each run's own) and
//   prints a URL whose fragment carries that run's ticket (#token=...). The page takes it out of its address and
//   keeps it in memory only, and never sends it: before anything goes to the program at its address, that
//   program proves it holds the key of the address's hosts (./hostProof; the proof hands the key to a holder of
//   the ticket), and the calls then carry the pass of that run of the host. Events arrive on a server-sent-event
//   stream (GET /ipc-events, read with fetch so the pass can travel in a header). Its dialogs are answered by the
//   page itself when no test hook answers them: the host sends a "korvel-dialog" event and the page asks the
//   user for a path in a prompt.
//   Several windows may show the page at once: each makes up an identity of its own when it loads and sends
//   it (X-Korvel-Page) with its calls, its event stream and its answers, so a dialog reaches only the window
//   that asked, and only that window's answer counts.
//
// The rooms behind this door: ./pageAddress (the page's address and ticket), ./hostSession (the session with the
// host: proof, requests, answers believed, the event stream), ./transport (a command's request and answer, in
// order), ./pageHost (the page's one connection, made as it loads), and the calls by family (./fileCalls,
// ./appCalls, ./dialogs, ./pageDialogs).
export {
  appQuit,
  appReady,
  claimWarmUp,
  closeGuard,
  splashStatus,
  updateCheck,
  updateInstall,
  updateRestart,
} from './appCalls';
export type { UpdateStatus } from './appCalls';
export { ask, bareSaveDialog, openDialog, saveDialog } from './dialogs';
export { EventStreamParser } from './eventStream';
export {
  beginUpload,
  convertInventor,
  endUpload,
  fileEntry,
  fileIdentity,
  fileStamp,
  loadBytes,
  loadText,
  loadTextBytes,
  saveBase64,
  saveText,
  saveTextChecked,
  uploadPiece,
} from './fileCalls';
export type { CheckedSave, FileText, SaveChecks, SentText } from './fileCalls';
export { HOST_LINK_EVENT, HOST_STOPPED_TEXT, HostStopped, WRONG_TOKEN_TEXT } from './hostLink';
export type { HostLink } from './hostLink';
export type { CallAddress } from './hostSession';
export { inDesktopWindow, tokenFromHash } from './pageAddress';
export { askInPage, chooseInPage } from './pageDialogs';
export type { Choice, DialogFilter, DialogRequest } from './pageDialogs';
export {
  hasKernel,
  hostLink,
  hostProven,
  invoke,
  invokeBytes,
  listen,
  openedWithoutKey,
  reconnectTo,
} from './pageHost';
export { WATCHED_TEXT } from './serviceWorker';
export type { Arrived } from './transport';
