// Writes the colour tokens as the style sheet's preset blocks: graphite on the root (also under
// data-theme "dark"), slate overriding only what differs, light on its own.
import { colourTokens } from "./tokens.mjs";

const value = (raw, reference) => (reference ? `var(${reference})` : raw);

export function tokenBlocks() {
  const graphite = [];
  const slate = [];
  const light = [];
  for (const [token, , g, s, l, darkRef, lightRef] of colourTokens) {
    graphite.push(`  ${token}: ${value(g, darkRef)};`);
    // A reference already follows the slate value of what it names.
    if (!darkRef && s !== g) slate.push(`  ${token}: ${s};`);
    light.push(`  ${token}: ${value(l, lightRef)};`);
  }
  return [
    `:root,\n:root[data-theme="dark"] {\n  color-scheme: dark;\n${graphite.join("\n")}\n}`,
    `:root[data-preset="slate"] {\n${slate.join("\n")}\n}`,
    `:root[data-theme="light"] {\n  color-scheme: light;\n${light.join("\n")}\n}`,
  ].join("\n\n");
}
