// The whole user-interface build for the program: stage the static files, check the types,
// bundle with Vite, add the second key of the not-found page, and emit the asset table.
// Usage: node scripts/build.mjs <work dir>   (writes <work dir>/table/…)
import { execFileSync } from "node:child_process";
import { copyFileSync } from "node:fs";
import { join, resolve } from "node:path";

const ui = resolve(import.meta.dirname, "..");
const work = resolve(process.argv[2] ?? join(ui, ".build"));
const stage = join(work, "stage");
const out = join(work, "out");
const icon = join(work, "window-icon.rgba");
const node = (script, ...args) =>
  execFileSync(process.execPath, [script, ...args], {
    cwd: ui, stdio: "inherit", env: { ...process.env, VNT_UI_STAGE: stage, VNT_UI_OUT: out },
  });

node(join(ui, "scripts/prepare.mjs"), stage, icon);
node(join(ui, "node_modules/typescript/bin/tsc"), "--noEmit", "-p", ui);
node(join(ui, "node_modules/vite/bin/vite.js"), "build", "--logLevel", "warn");
copyFileSync(join(out, "404.html"), join(out, "_not-found.html"));
node(join(ui, "scripts/pack.mjs"), out, icon, join(work, "table"));
