// The interface's import graph, read from its sources: which module imports which, the circles
// among them, and the imports that run against the folders' order (a floor never imports a
// folder above it).
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";

export const UI_ROOT = resolve(import.meta.dirname, "..");

// Lowest first: a folder may import its own and those below it, never one above.
export const FLOORS = ["text", "bridge", "theme", "stores", "pages", "kit", "screens", "frame"];

const SOURCE = /\.(ts|tsx|mjs)$/;
const SKIPPED = new Set(["node_modules", "scripts", ".build"]);

export function sourceFiles(root = UI_ROOT) {
  const found = [];
  const walk = (folder) => {
    for (const name of readdirSync(folder)) {
      if (SKIPPED.has(name) || name.startsWith(".")) continue;
      const path = join(folder, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (SOURCE.test(name) && !name.endsWith(".d.ts") && folder !== root) found.push(path);
    }
  };
  walk(root);
  return found.sort();
}

// Static imports and re-exports, side-effect imports and dynamic import() of relative paths;
// type-only imports count too: they tie the modules' meaning together all the same.
const SPECIFIER = /(?:^|[\s;])(?:import|export)\s[^"';]*?from\s*["']([^"']+)["']|(?:^|[\s;])import\s*["']([^"']+)["']|import\(\s*["']([^"']+)["']\s*\)/gm;

export function importsOf(text) {
  const out = [];
  for (const m of text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/^\s*\/\/.*$/gm, "").matchAll(SPECIFIER)) {
    const specifier = m[1] ?? m[2] ?? m[3];
    if (specifier.startsWith(".")) out.push(specifier);
  }
  return out;
}

function resolveSpecifier(from, specifier) {
  const base = resolve(dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}.mjs`, join(base, "index.ts"), join(base, "index.tsx")]) {
    if (existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

export function importGraph(root = UI_ROOT) {
  const graph = new Map();
  for (const file of sourceFiles(root)) {
    const targets = importsOf(readFileSync(file, "utf8"))
      .map((specifier) => resolveSpecifier(file, specifier))
      .filter((target) => target && SOURCE.test(target));
    graph.set(file, [...new Set(targets)]);
  }
  return graph;
}

// Strongly connected groups of more than one module (or a module importing itself): each is a
// circle, named by its members relative to the root.
export function importCircles(graph, root = UI_ROOT) {
  let next = 0;
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const circles = [];
  const visit = (node) => {
    index.set(node, next);
    low.set(node, next++);
    stack.push(node);
    onStack.add(node);
    for (const to of graph.get(node) ?? []) {
      if (!index.has(to)) {
        visit(to);
        low.set(node, Math.min(low.get(node), low.get(to)));
      } else if (onStack.has(to)) low.set(node, Math.min(low.get(node), index.get(to)));
    }
    if (low.get(node) !== index.get(node)) return;
    const group = [];
    let member;
    do {
      member = stack.pop();
      onStack.delete(member);
      group.push(member);
    } while (member !== node);
    if (group.length > 1 || (graph.get(node) ?? []).includes(node)) {
      circles.push(group.map((f) => relative(root, f)).sort());
    }
  };
  for (const node of graph.keys()) if (!index.has(node)) visit(node);
  return circles;
}

export const floorOf = (file, root = UI_ROOT) => relative(root, file).split(sep)[0];

// Every import from a folder into one above it, as "importer -> imported".
export function upwardImports(graph, root = UI_ROOT) {
  const rank = (file) => FLOORS.indexOf(floorOf(file, root));
  const found = [];
  for (const [from, targets] of graph) {
    for (const to of targets) {
      if (rank(to) > rank(from)) found.push(`${relative(root, from)} -> ${relative(root, to)}`);
    }
  }
  return found.sort();
}
