// The title bar: a second press within 500 ms of the first toggles maximise instead of dragging.
export const DOUBLE_PRESS_MS = 500;

export function createDoublePress(windowMs = DOUBLE_PRESS_MS) {
  let last: number | null = null;
  return (at: number): "drag" | "toggle" => {
    if (last !== null && at - last <= windowMs) {
      last = null;
      return "toggle";
    }
    last = at;
    return "drag";
  };
}
