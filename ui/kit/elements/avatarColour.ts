// An avatar's initials and its colour: one of the eight graph colours by a hash of the name.
export function avatarInitials(name: string): string {
  return name.trim().split(/\s+/).filter(Boolean).slice(0, 2).map((word) => word[0].toUpperCase()).join("");
}

// h = h × 31 + the next UTF-16 code unit, in 32-bit signed arithmetic; colour 1 to 8.
export function avatarColourNumber(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i += 1) h = (Math.imul(h, 31) + name.charCodeAt(i)) | 0;
  return (((h % 8) + 8) % 8) + 1;
}

export const avatarColour = (name: string) => `var(--vantorel-graph-${avatarColourNumber(name)})`;
