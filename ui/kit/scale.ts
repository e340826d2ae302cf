// The interface scale: one current percent for the page, its steps for the keyboard, and the
// appearance settings it starts from.

export const SCALE_STEPS = [80, 90, 100, 110, 125, 150, 175, 200] as const;
export const SCALE_MIN = 80;
export const SCALE_MAX = 200;
export const SCALE_DEFAULT = 100;

// A whole number from 80 to 200; anything that is not a number gives 100.
export function clampScale(value: number): number {
  if (typeof value !== "number" || Number.isNaN(value)) return SCALE_DEFAULT;
  return Math.min(SCALE_MAX, Math.max(SCALE_MIN, Math.round(value)));
}

export function scaleUp(current: number): number {
  return SCALE_STEPS.find((step) => step > current) ?? SCALE_MAX;
}

export function scaleDown(current: number): number {
  return [...SCALE_STEPS].reverse().find((step) => step < current) ?? SCALE_MIN;
}

export interface Appearance {
  reducedMotion: boolean;
  highContrast: boolean;
  uiScale: number;
}

// The stored "uiScale": a whole number from 80 to 200, else 100.
export function storedScale(value: unknown): number {
  if (typeof value !== "string" || !/^\s*\d+\s*$/.test(value)) return SCALE_DEFAULT;
  const n = Number(value);
  return n >= SCALE_MIN && n <= SCALE_MAX ? n : SCALE_DEFAULT;
}

// The settings list answers groups of entries; only "appearance" matters here.
export function appearanceFromSettings(settings: unknown): Appearance {
  const values = new Map<string, unknown>();
  const groups = Array.isArray(settings) ? settings : [];
  for (const group of groups) {
    if (!isObject(group) || group.id !== "appearance" || !Array.isArray(group.entries)) continue;
    for (const entry of group.entries) {
      if (isObject(entry) && typeof entry.key === "string") values.set(entry.key, entry.value);
    }
  }
  return {
    reducedMotion: values.get("reducedMotion") === "true",
    highContrast: values.get("highContrast") === "true",
    uiScale: storedScale(values.get("uiScale")),
  };
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

type ScaleListener = (percent: number) => void;

// The page's current scale and who follows it.
export function createScale(initial = SCALE_DEFAULT) {
  let current = clampScale(initial);
  const listeners = new Set<ScaleListener>();
  return {
    get: () => current,
    set(percent: number): number {
      current = clampScale(percent);
      for (const listener of [...listeners]) listener(current);
      return current;
    },
    subscribe(listener: ScaleListener): () => void {
      listeners.add(listener);
      return () => { listeners.delete(listener); };
    },
  };
}

const pageScale = createScale();
export const setInterfaceScale = (percent: number) => pageScale.set(percent);
export const onInterfaceScaleChange = (listener: ScaleListener) => pageScale.subscribe(listener);
export const interfaceScale = () => pageScale.get();

// The desktop window zooms itself for the scale (its page shim says so); a page the shell does
// not zoom (the same interface in a browser) scales its own root instead, so that the scale a
// person chose applies there too. Answers the function that stops following.
export function followScaleInPage(scope: object, root: { style: { zoom: string } },
  scale: Pick<ReturnType<typeof createScale>, "get" | "subscribe"> = pageScale): () => void {
  const shim = (scope as { __VANTOREL__?: { zoomsWindow?: unknown } }).__VANTOREL__;
  if (shim?.zoomsWindow === true) return () => {};
  const apply = (percent: number) => { root.style.zoom = percent === SCALE_DEFAULT ? "" : String(percent / 100); };
  apply(scale.get());
  return scale.subscribe(apply);
}
