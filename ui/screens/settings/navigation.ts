// Moving between the navigation's groups with the arrow, Home and End keys; wraps around.
export function nextGroupIndex(key: string, index: number, count: number): number | null {
  switch (key) {
    case "ArrowDown": return (index + 1) % count;
    case "ArrowUp": return (index - 1 + count) % count;
    case "Home": return 0;
    case "End": return count - 1;
    default: return null;
  }
}
