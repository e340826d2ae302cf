// Which desktop the page runs on, from the browser's platform and user-agent texts, and the
// shortcut hints written for it.
export type Platform = "macos" | "windows" | "linux";

export function detectPlatform(platform: string, userAgent: string): Platform {
  const text = `${platform} ${userAgent}`.toLowerCase();
  if (text.includes("mac")) return "macos";
  if (text.includes("win")) return "windows";
  return "linux";
}

export function pagePlatform(): Platform {
  if (typeof navigator === "undefined") return "linux";
  return detectPlatform(navigator.platform ?? "", navigator.userAgent ?? "");
}

// "⌘K" on macOS, "Ctrl+K" elsewhere.
export function shortcutHint(key: string, platform: Platform = pagePlatform()): string {
  return platform === "macos" ? `⌘${key}` : `Ctrl+${key}`;
}

// The catalogue key of "Reveal in …" for the platform the browser reports.
export function revealKey(platform: string, userAgent: string): string {
  const desktop = detectPlatform(platform, userAgent);
  return desktop === "macos" ? "contextMenu.revealInFinder"
    : desktop === "windows" ? "contextMenu.revealInExplorer" : "contextMenu.revealInFileManager";
}
