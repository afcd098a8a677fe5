// The running command's dialog: header with the kind's icon, title and preview state, the steps still to
// pick (the viewport's tool card, embedded), the kind's body, the preview's error, and Cancel and OK.
import { useStore, missingPick, type Command, type PickMode } from '../model/store';
import { FEATURE_LABEL } from '../model/kinds';
import type { Feature } from '../model/types';
import type { CommandKind } from '../model/kinds';
import type { FeatureStatus } from '../kernel/bundle';
import { FEATURE_ICON } from './featureTree';
import { Icon } from './ui/Icons';
import type { BodyProps } from './dialogParts';
import { MODEL_BODIES } from './dialogs/modelBodies';
import { WORK_BODIES } from './dialogs/workBodies';
import { SHEET_BODIES } from './dialogs/sheetBodies';
import { ToolCard } from '../viewport/Viewport';

/** One dialog body per command kind; a kind without one fails to compile. */
export const DIALOG_BODIES: { [K in CommandKind]: (p: BodyProps<K>) => unknown } = {
  ...MODEL_BODIES,
  ...WORK_BODIES,
  ...SHEET_BODIES,
};

/** The dialog's title: the edited feature's name, else the kind's label. */
export function dialogTitle(c: Pick<Command, 'editId' | 'draft'>): string {
  return c.editId != null ? `Edit ${c.draft.name}` : FEATURE_LABEL[c.draft.type];
}

/** The last rebuild's status of the draft, found by its id. */
export function draftStatus(features: FeatureStatus[] | undefined, draft: Feature): FeatureStatus | undefined {
  return features?.find((st) => st.id === draft.id);
}

/** Why OK is not available now: the missing pick, or the failed preview; null when it is. */
export function okBlocked(draft: Feature, status: FeatureStatus | undefined): string | null {
  const missing = missingPick(draft);
  if (missing) return missing;
  if (status && !status.ok) return status.error || 'Feature failed';
  return null;
}

export function CommandDialog() {
  const command = useStore((s) => s.command);
  const rebuilding = useStore((s) => s.rebuilding);
  const statuses = useStore((s) => s.result?.features);
  if (!command) return null;
  const { draft, pick } = command;
  const status = draftStatus(statuses, draft);
  const failed = status && !status.ok;
  const s = useStore.getState();
  const props: BodyProps = {
    d: draft as BodyProps['d'],
    up: (patch) => useStore.getState().updateDraft(patch as Partial<Feature>),
    pick,
    setPick: (m: PickMode) => useStore.getState().setPick(m),
  };
  const Body = DIALOG_BODIES[command.kind] as (p: BodyProps) => React.ReactElement;
  return (
    <div className="command-dialog" data-kind={command.kind}>
      <div className="dialog-head">
        <Icon name={FEATURE_ICON[draft.type] ?? 'more'} />
        <span className="dialog-title">{dialogTitle(command)}</span>
        <span className="dialog-state">{rebuilding ? 'computing…' : status?.ok ? 'preview' : ''}</span>
      </div>
      <ToolCard embedded />
      <div className="dialog-body">
        <Body {...props} />
      </div>
      {failed ? (
        <div className="dialog-error" role="alert">
          <Icon name="warning" size={14} />
          <span>{status.error}</span>
        </div>
      ) : null}
      <div className="dialog-buttons">
        <button type="button" className="btn" onClick={() => s.cancelCommand()}>
          Cancel <kbd>Esc</kbd>
        </button>
        <button
          type="button"
          className="btn primary"
          disabled={okBlocked(draft, status) != null}
          onClick={() => useStore.getState().okCommand()}
        >
          {pick === 'edit3d' ? 'Finish' : 'OK'} <kbd>Enter</kbd>
        </button>
      </div>
    </div>
  );
}
