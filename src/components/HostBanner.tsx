// The page's word when its loopback host went away: the open documents stay in the page, each unsaved one can
// be kept as a browser download, and the page goes on once the user pastes the address the program printed when it
// started again (its ticket is new with every run, and no later run takes the earlier one).
import { useEffect, useRef, useState } from 'react';
import { HOST_LINK_EVENT, hostLink, listen, openedWithoutKey, reconnectTo, type HostLink } from '../kernel/api';
import { partFileText } from '../model/partFile';
import { useStore } from '../model/store';
import { fileShares, openDocumentFile, readTab, settleInPlace, useDocs } from './docs';
import { Icon } from './ui/Icons';

/** The banner's first line: the words a failed call carries, as a sentence. */
export const HOST_STOPPED_LINE = "The program's host stopped; your open documents are kept in this page.";
export const HOST_BACK_TEXT = "The program's host is back: saving works again";
/** The first line of a page at the host's address that came without its ticket (after a reload, say). */
export const NO_KEY_LINE = 'This page was opened without its key, so it reaches no program.';
/** What a page whose host stopped asks for: the line a run prints is the only way a later run takes the page. */
export const HOST_GONE_TEXT =
  'Start the program again on the same port and paste the address it prints here: each run has a key of its own, so the page goes on only with the one the new address brings. Meanwhile a download keeps a copy of each unsaved document.';
export const HOST_UNPROVEN_TEXT =
  'A program answers at this address but has not shown the key of the address this page holds, so the page sends it nothing. If you started the program again, paste the address it printed.';

/** The active document's file as a save would write it now: its name and text. */
export function activeDocumentFile(): { name: string; text: string } {
  const s = useStore.getState();
  const own = openDocumentFile();
  const text = own?.text();
  if (own && text != null) return { name: `${s.docName}.korasm`, text };
  return { name: `${s.docName}.korvel`, text: partFileText(s.documentData(), fileShares()) };
}

/**
 * The file of the tab's document, a parked one read without leaving the active tab; its work edited in place goes
 * in first, as a save would take it, or the text of why it cannot (a command that runs changed, parked with it).
 */
const tabDocumentFile = (tab: string) =>
  readTab(tab, () => {
    const refused = settleInPlace();
    return refused ? { refused } : activeDocumentFile();
  });

/**
 * Hands a document's text to the browser as a download under its file name; the page needs no host for it, and
 * the active tab stays the active one.
 */
export function downloadDocument(tab: string): void {
  const file = tabDocumentFile(tab);
  if ('refused' in file) {
    const name = useDocs.getState().tabs.find((t) => t.id === tab)?.name;
    useStore.getState().toast(`${name}: ${file.refused}`, 'error');
    return;
  }
  const { name, text } = file;
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

function Reconnect() {
  const [address, setAddress] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  return (
    <form
      className="host-reconnect"
      onSubmit={(e) => {
        e.preventDefault();
        void reconnectTo(address).then(setProblem);
      }}
    >
      <input
        value={address}
        placeholder="http://127.…:…/#token=…"
        aria-label="The address the program printed"
        onChange={(e) => setAddress(e.target.value)}
      />
      <button type="submit" className="update-btn accent">
        Go on
      </button>
      {problem ? <div className="update-error">{problem}</div> : null}
    </form>
  );
}

/** How the page reaches its host now, followed as it changes. */
export function useHostLink(onChange?: (now: HostLink) => void): HostLink {
  const [state, setState] = useState<HostLink>(hostLink());
  const told = useRef(onChange);
  told.current = onChange;
  useEffect(
    () =>
      listen<HostLink>(HOST_LINK_EVENT, (now) => {
        setState(now);
        told.current?.(now);
      }),
    [],
  );
  return state;
}

/**
 * A page at the host's address without its ticket cannot prove any program there to be its host, so it asks
 * nothing there: the program printed the address to open, and only that address can bring the page a host.
 */
function NoKey() {
  return (
    <div className="update-banner host-banner" role="alert" data-state="noKey">
      <div className="update-head">
        <Icon name="warning" size={18} />
        <b>{NO_KEY_LINE}</b>
      </div>
      <div className="update-line">
        Open the address the program printed when it started, http://127.…/#token=…: the page takes the key out of its
        address as it loads, so after a reload that address has to be opened again.
      </div>
    </div>
  );
}

/** Shown while the page cannot reach its host; gone again once it can. */
export function HostBanner() {
  const state = useHostLink((now) => {
    if (now === 'up') useStore.getState().toast(HOST_BACK_TEXT);
  });
  const unsaved = useDocs((d) => d.tabs).filter((t) => t.dirty);
  if (openedWithoutKey()) return <NoKey />;
  if (state === 'up') return null;
  const gone = state === 'gone';
  return (
    <div className="update-banner host-banner" role="alert" data-state={state}>
      <div className="update-head">
        <Icon name="warning" size={18} />
        <b>{HOST_STOPPED_LINE}</b>
      </div>
      <div className="update-line">{gone ? HOST_GONE_TEXT : HOST_UNPROVEN_TEXT}</div>
      <Reconnect />
      {unsaved.length ? (
        <div className="host-downloads">
          {unsaved.map((t) => (
            <button key={t.id} type="button" className="update-btn" onClick={() => downloadDocument(t.id)}>
              <Icon name="import" size={15} />
              Download {t.name}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
