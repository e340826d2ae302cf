// Stages the files that Vite copies unchanged into the build: fonts and their licences, the
// brand images and icons rendered from the one mark, the legal texts, and the window icon as
// raw RGBA for the program. Usage: node scripts/prepare.mjs <stage dir> <window icon file>
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { decodeRgba, encodeIndexed } from "./png.mjs";

const ui = resolve(import.meta.dirname, "..");
const stage = resolve(process.argv[2] ?? join(ui, ".stage"));
const iconOut = resolve(process.argv[3] ?? join(stage, "..", "window-icon.rgba"));
const modules = join(ui, "node_modules");

rmSync(stage, { recursive: true, force: true });
const put = (key, bytes) => {
  const file = join(stage, key);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, bytes);
};

// Fonts under their keys, with the two families' licence texts.
const fonts = [
  ["ibm-plex-sans", "ibm-plex-sans-latin-400-normal.woff2", "ibm-plex-sans-latin-400-normal.woff2"],
  ["ibm-plex-sans", "ibm-plex-sans-latin-500-normal.woff2", "ibm-plex-sans-latin-500-normal.woff2"],
  ["ibm-plex-sans", "ibm-plex-sans-latin-600-normal.woff2", "ibm-plex-sans-latin-600-normal.woff2"],
  ["ibm-plex-mono", "ibm-plex-mono-latin-400-normal.woff2", "ibm-plex-mono-latin-400-normal.woff2"],
  ["ibm-plex-mono", "ibm-plex-mono-latin-500-normal.woff2", "ibm-plex-mono-latin-500-normal.woff2"],
  ["jetbrains-mono", "jetbrains-mono-latin-400-normal.woff2", "JetBrainsMono-Regular.woff2"],
  ["jetbrains-mono", "jetbrains-mono-latin-500-normal.woff2", "JetBrainsMono-Medium.woff2"],
  ["jetbrains-mono", "jetbrains-mono-latin-700-normal.woff2", "JetBrainsMono-Bold.woff2"],
];
for (const [pkg, file, key] of fonts)
  put(`fonts/${key}`, readFileSync(join(modules, "@fontsource", pkg, "files", file)));
put("fonts/IBMPlex-OFL.txt", readFileSync(join(modules, "@fontsource/ibm-plex-sans/LICENSE")));
put("fonts/JetBrainsMono-OFL.txt", readFileSync(join(modules, "@fontsource/jetbrains-mono/LICENSE")));

// Brand images: every picture is the one mark, placed and coloured.
const INK = "#353C4E";
const LIGHT_INK = "#D6DEE8";
const markBody = readFileSync(join(ui, "brand/mark.svg"), "utf8")
  .replace(/^[\s\S]*?<svg[^>]*>/, "").replace(/<\/svg>\s*$/, "");
const mark = (ink) => markBody.replaceAll(INK, ink);
// The product name as strokes, so the picture does not depend on the fonts of the machine.
const WORDMARK = [
  "M0 0 L50 140 L100 0",
  "M210 45 V140 M165 48 A42 46 0 1 0 166 48",
  "M250 140 V45 M250 92 C250 30 330 30 330 92 V140",
  "M375 10 V118 Q375 140 405 140 M350 48 H405",
  "M487 45 A45 47 0 1 0 488 45",
  "M560 140 V45 M560 100 C560 55 600 40 630 48",
  "M660 95 H745 C745 40 660 40 660 92 C660 145 725 148 743 124",
  "M790 0 V140",
].join(" ");
const svg = (width, height, body) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">${body}</svg>`;
const logo = (ink) => svg(929, 262, `<g>${mark(ink)}</g>` +
  `<g transform="translate(256 74) scale(0.82)" fill="none" stroke="${ink}" stroke-width="22" ` +
  `stroke-linecap="round" stroke-linejoin="round"><path d="${WORDMARK}"/></g>`);
const tile = (size) => svg(size, size,
  `<svg viewBox="0 0 256 256" width="${size}" height="${size}">` +
  `<rect x="8" y="8" width="240" height="240" rx="56" fill="#FFFFFF"/>` +
  `<g transform="translate(42 28) scale(0.77)">${mark(INK)}</g></svg>`);

const work = join(stage, "..", "brand-work");
mkdirSync(work, { recursive: true });
const render = (name, source) => {
  const input = join(work, `${name}.svg`);
  writeFileSync(input, source);
  const output = join(work, `${name}.png`);
  execFileSync("rsvg-convert", ["--format=png", "--output", output, input]);
  return readFileSync(output);
};
put("brand/vantorel-logo-dark.png", render("logo-dark", logo(LIGHT_INK)));
put("brand/vantorel-logo-light.png", render("logo-light", logo(INK)));
put("brand/vantorel-mark-dark.png", render("mark-dark", svg(223, 262, mark(LIGHT_INK))));
put("brand/vantorel-mark-light.png", render("mark-light", svg(223, 262, mark(INK))));
put("favicon.png", render("favicon", tile(32)));
put("icons/mark-16.png", encodeIndexed(decodeRgba(render("mark-16", tile(16)))));
const icon = decodeRgba(render("window-icon", tile(256)));
if (icon.width !== 256 || icon.height !== 256) throw new Error("window icon is not 256 x 256");
mkdirSync(dirname(iconOut), { recursive: true });
writeFileSync(iconOut, icon.rgba);

// Legal texts: the project's licence, and what ships from npm and from Debian's libraries.
// The licence page carries the repository's own LICENSE text, so the two cannot drift apart.
const licence = readFileSync(join(ui, "..", "LICENSE"), "utf8").trim();
const licencePage = readFileSync(join(ui, "legal/LICENSE.md"), "utf8");
if (!licencePage.includes("<!--vantorel:licence-->")) throw new Error("legal/LICENSE.md has no licence marker");
put("legal/LICENSE.md", licencePage.replace("<!--vantorel:licence-->", "```text\n" + licence + "\n```"));
const shipped = JSON.parse(readFileSync(join(ui, "package.json"), "utf8")).dependencies;
const npmPackages = [...Object.keys(shipped), "scheduler"].sort();
const debianPackages = ["libbrotli1", "libc6", "libcurl4", "libfmt9", "libgcc-s1", "libnghttp2-14",
  "libsodium23", "libspdlog1.10", "libsqlite3-0", "libssl3", "libstdc++6", "zlib1g"];
const notices = ["# Third-party notices", "",
  "Vantorel ships the following open-source components. Their full licence texts are in " +
  "THIRD-PARTY-LICENSES.txt beside this file.", "", "## User interface (npm)", ""];
const texts = [];
for (const name of npmPackages) {
  const dir = join(modules, name);
  const meta = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
  notices.push(`- ${meta.name} ${meta.version}: ${meta.license}`);
  const licence = ["LICENSE", "LICENSE.md", "LICENSE.txt"].map((f) => join(dir, f)).find(existsSync);
  if (!licence) throw new Error(`${name} ships no licence file`);
  texts.push(`==== ${meta.name} ${meta.version} ====\n\n${readFileSync(licence, "utf8").trim()}\n`);
}
notices.push("", "## Desktop program (Debian libraries)", "");
for (const name of debianPackages) {
  const copyright = `/usr/share/doc/${name}/copyright`;
  if (!existsSync(copyright)) continue;
  notices.push(`- ${name}: see its Debian copyright file below`);
  texts.push(`==== ${name} (Debian copyright file) ====\n\n${readFileSync(copyright, "utf8").trim()}\n`);
}
put("legal/THIRD-PARTY-NOTICES.md", notices.join("\n") + "\n");
put("legal/THIRD-PARTY-LICENSES.txt", texts.join("\n"));
