// Contrast of two colours as the accessibility guidelines define it: the relative luminance of
// the lighter over the darker, each plus 0.05. Colours are "#RRGGBB" (an alpha part is ignored).
function luminance(hex: string): number {
  const channel = (at: number) => {
    const c = parseInt(hex.slice(at, at + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
}

export function contrastRatio(foreground: string, background: string): number {
  const [light, dark] = [luminance(foreground), luminance(background)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

// What the guidelines ask of each use: body text, large text (and icons, borders of controls).
export const MINIMUM_CONTRAST = { text: 4.5, large: 3, icon: 3 } as const;
