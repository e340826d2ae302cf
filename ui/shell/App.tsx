// The application root: the start gate, then (until the shell's screens mount here) the
// starting view.
import { StartGate } from "./StartGate";

export function App() {
  return <StartGate />;
}
