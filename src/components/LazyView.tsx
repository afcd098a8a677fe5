// A view whose code loads on first use (split off the main script): a quiet placeholder while it loads, and a
// failed load told as an error toast and a line in its place, never a blank area.
import { Component, lazy, Suspense, useEffect, useState, type ComponentType, type ReactNode } from 'react';
import { useStore } from '../model/store';
import { errorText } from '../lib/errors';
import { loadCode } from '../lib/lazyCode';

/** Tells the failed load once and stands in its place. */
function LoadFailed({ text }: { text: string }) {
  useEffect(() => useStore.getState().toast(text, 'error'), [text]);
  return (
    <div role="alert" className="lazy-view-failed">
      {text}
    </div>
  );
}

interface Caught {
  failed: string | null;
}

class LoadGuard extends Component<{ children: ReactNode }, Caught> {
  state: Caught = { failed: null };

  static getDerivedStateFromError(error: unknown): Caught {
    return { failed: errorText(error) };
  }

  render() {
    return this.state.failed !== null ? <LoadFailed text={this.state.failed} /> : this.props.children;
  }
}

/**
 * The component `load` brings, named `what` in the failure text ("{what} could not be loaded: …"). The code is
 * asked for at the first render; after a failed load the next showing of the view asks again.
 */
export function lazyView<P extends object>(what: string, load: () => Promise<ComponentType<P>>): ComponentType<P> {
  let failed = false;
  const make = () =>
    lazy(() =>
      loadCode(what, load).then(
        (view) => ({ default: view }),
        (e: unknown) => {
          failed = true;
          throw e;
        },
      ),
    );
  let loaded = make();
  return function LazyView(props: P) {
    // a lazy component keeps its rejected load, so a view shown again after a failure makes a new one
    const [Loaded] = useState(() => {
      if (failed) {
        failed = false;
        loaded = make();
      }
      // a lazy component takes the props of the one it loads
      return loaded as unknown as ComponentType<P>;
    });
    return (
      <LoadGuard>
        <Suspense fallback={<div className="lazy-view-loading" aria-busy="true" />}>
          <Loaded {...props} />
        </Suspense>
      </LoadGuard>
    );
  };
}
