// The model browser's folder row and eye button, shared by the part's folders and those environments add.
import type { ReactNode } from 'react';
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
