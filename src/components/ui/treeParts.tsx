// The pieces of the model browsers' trees: a folder row, its eye button and the inline rename field.
import { useState, type ReactNode } from 'react';
import { ENTER_COMMITS } from './fieldCommit';
import { Icon } from './Icons';

export function FolderRow(props: {
  title: string;
  open: boolean;
  toggle: () => void;
  eye?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="folder" data-folder={props.title}>
      <div className={`folder-row${props.open ? '' : ' closed'}`} onClick={props.toggle}>
        <Icon name="chevron" size={14} className="chev" />
        <span>{props.title}</span>
        {props.eye}
      </div>
      {props.open ? props.children : null}
    </div>
  );
}

export function Eye({ on, title, toggle }: { on: boolean; title: string; toggle: () => void }) {
  return (
    <button
      className="eye"
      title={title}
      onClick={(e) => {
        e.stopPropagation();
        toggle();
      }}
    >
      <Icon name={on ? 'eye' : 'eyeOff'} size={15} />
    </button>
  );
}

/** An inline name field: Enter gives the trimmed text when not empty, Escape or leaving it gives null. */
export function RenameField({
  name,
  done,
  selectAll = false,
}: {
  name: string;
  done: (name: string | null) => void;
  /** Starts with the whole name selected, so typing replaces it. */
  selectAll?: boolean;
}) {
  const [text, setText] = useState(name);
  return (
    <input
      className="rename"
      {...ENTER_COMMITS}
      autoFocus
      value={text}
      onChange={(e) => setText(e.target.value)}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === 'Enter') done(renamedText(text));
        else if (e.key === 'Escape') done(null);
        e.stopPropagation();
      }}
      onFocus={(e) => selectAll && e.currentTarget.select()}
      onBlur={() => done(null)}
    />
  );
}

/** The name a rename field commits: its trimmed text, or null (keep the old name) when empty. */
export function renamedText(text: string): string | null {
  const t = text.trim();
  return t ? t : null;
}
