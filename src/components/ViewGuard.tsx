// An error boundary around the 3D view: a rendering error reloads the view instead of the whole window.
import { Component, type ReactNode } from 'react';
import { useStore } from '../model/store';
import { errorText } from '../lib/errors';

export const REPEAT_WINDOW_MS = 5000;

/**
 * Notes one view error at `now` and answers whether the running command and sketch must be dropped:
 * from the second error within the window on, the same state would only fail again.
 */
export function noteViewError(times: number[], now: number): { times: number[]; reset: boolean } {
  const recent = [...times.filter((t) => now - t < REPEAT_WINDOW_MS), now];
  return { times: recent, reset: recent.length >= 2 };
}

export function viewErrorText(error: unknown): string {
  const text = errorText(error);
  return `The 3D view hit an error and was reloaded (${text.slice(0, 80)})`;
}

interface State {
  generation: number;
  failed: boolean;
}

export class ViewGuard extends Component<{ children: ReactNode }, State> {
  state: State = { generation: 0, failed: false };
  private times: number[] = [];

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  componentDidCatch(error: unknown): void {
    console.error('viewport error', error);
    const noted = noteViewError(this.times, Date.now());
    this.times = noted.times;
    const s = useStore.getState();
    if (noted.reset) {
      if (s.command) s.cancelCommand();
      if (s.mode === 'sketch') s.finishSketch();
    }
    useStore.getState().toast(viewErrorText(error), 'error');
    this.setState((st) => ({ generation: st.generation + 1, failed: false }));
  }

  render() {
    if (this.state.failed) return null;
    return (
      <div key={this.state.generation} style={{ display: 'contents' }}>
        {this.props.children}
      </div>
    );
  }
}
