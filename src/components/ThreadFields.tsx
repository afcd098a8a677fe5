// The thread choice: standard, size, designation and class, with the summary line; it reports a table
// row and a class, and its owner writes them into the record.
import { useStore } from '../model/store';
import {
  STANDARD_LABEL,
  seriesKey,
  threadClasses,
  threadName,
  threadSizes,
  threadsOfSize,
  type ThreadChoice,
  type ThreadSpec,
  type ThreadStandard,
} from '../model/threads';
import { Choice } from './ui/controls';
import { resolveChoice, sizeCaption, summaryLine, switchStandard } from './dialogs/threadChoice';

export interface ThreadFieldsProps {
  choice: ThreadChoice;
  external: boolean;
  onChange: (spec: ThreadSpec, cls: string) => void;
}

const STANDARDS = (Object.keys(STANDARD_LABEL) as ThreadStandard[]).map((k) => [k, STANDARD_LABEL[k]] as const);

export function ThreadFields({ choice, external, onChange }: ThreadFieldsProps) {
  const unit = useStore((s) => s.units);
  const { spec, cls } = resolveChoice(choice, external);
  const std = spec.standard;
  const ofSize = threadsOfSize(std, spec.size);
  return (
    <div className="thread-fields">
      <Choice
        label="Thread type"
        value={std}
        options={STANDARDS}
        onChange={(s) => {
          if (s === std) return;
          const next = switchStandard(spec, s, external);
          onChange(next.spec, next.cls);
        }}
      />
      <Choice
        label="Size"
        value={spec.size}
        options={threadSizes(std).map((z) => [z, sizeCaption(std, z)] as const)}
        onChange={(size) => onChange(threadsOfSize(std, size)[0], cls)}
      />
      <Choice
        label="Designation"
        value={seriesKey(spec)}
        options={ofSize.map((t) => [seriesKey(t), threadName(t)] as const)}
        onChange={(key) => onChange(ofSize.find((t) => seriesKey(t) === key) ?? spec, cls)}
      />
      <Choice
        label="Class"
        value={cls}
        options={threadClasses(std, external).map((c) => [c, c] as const)}
        onChange={(c) => onChange(spec, c)}
      />
      <div className="hint thread-summary">{summaryLine(spec, cls, unit)}</div>
    </div>
  );
}
