// The application root. Until the shell's screens mount here it keeps the starting view.
import { StartingView } from "../pages/StartingView";

export function App() {
  return <StartingView />;
}
