// The application root: the text lookup and the tooltip timing for everything below, then the
// start gate, which mounts the shell once the back end is ready.
import { TooltipProvider } from "../kit/primitives/Tooltip";
import { Shell } from "./Shell";
import { StartGate } from "../kit/StartGate";
import { TextProvider } from "../kit/TextLookup";

export function App() {
  return (
    <TextProvider>
      <TooltipProvider>
        <StartGate><Shell /></StartGate>
      </TooltipProvider>
    </TextProvider>
  );
}
