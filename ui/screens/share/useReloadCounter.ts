// The share screens read again when the person comes back to the window.
import { useEffect, useState } from "react";

// Grows on every window focus and whenever the document becomes visible.
export function useReloadCounter(): number {
  const [count, setCount] = useState(0);
  useEffect(() => {
    const bump = () => setCount((n) => n + 1);
    const visible = () => { if (document.visibilityState === "visible") bump(); };
    window.addEventListener("focus", bump);
    document.addEventListener("visibilitychange", visible);
    return () => {
      window.removeEventListener("focus", bump);
      document.removeEventListener("visibilitychange", visible);
    };
  }, []);
  return count;
}
