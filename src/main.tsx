// The main window's entry: mounts the interface and starts the boot sequence.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { boot } from './boot';

function App() {
  return <div className="app">Korvel</div>;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
void boot();
