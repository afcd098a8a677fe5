// Small pieces the assembly's panels share: the number field, a dialog's head and its Cancel and OK buttons.
import type { ReactNode } from 'react';
import { NumField, type NumFieldProps } from '../../components/ui/controls';
import { Icon } from '../../components/ui/Icons';
import { okTool } from '../store';

/** A number field whose Enter is OK of the running assembly command; lengths in the document unit, angles in degrees. */
export function Num(props: Omit<NumFieldProps, 'onEnter'>) {
  return <NumField {...props} onEnter={okTool} />;
}

export function DialogHead({ icon, title, state }: { icon: string; title: string; state?: string }) {
  return (
    <div className="dialog-head">
      <Icon name={icon} />
      <span className="dialog-title">{title}</span>
      {state ? <span className="dialog-state">{state}</span> : null}
    </div>
  );
}

export function Problem({ text }: { text: string | null | undefined }) {
  return text ? (
    <div className="dialog-error" role="alert">
      <Icon name="warning" size={14} />
      <span>{text}</span>
    </div>
  ) : null;
}

export function CancelOk({
  cancel,
  ok,
  okDisabled = false,
}: {
  cancel: () => void;
  ok: () => void;
  okDisabled?: boolean;
}) {
  return (
    <div className="dialog-buttons">
      <button type="button" className="btn" onClick={cancel}>
        Cancel <kbd>Esc</kbd>
      </button>
      <button type="button" className="btn primary" disabled={okDisabled} onClick={ok}>
        OK <kbd>Enter</kbd>
      </button>
    </div>
  );
}

/** A titled card of the right panel with its own Done button. */
export function Report({
  icon,
  title,
  sub,
  done,
  children,
}: {
  icon: string;
  title: string;
  sub: string;
  done: () => void;
  children: ReactNode;
}) {
  return (
    <div className="command-dialog asm-report">
      <DialogHead icon={icon} title={title} state={sub} />
      {children}
      <div className="dialog-buttons">
        <button type="button" className="btn primary" onClick={done}>
          Done
        </button>
      </div>
    </div>
  );
}
