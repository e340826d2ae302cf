// Emits the asset table from the built folder: every file Brotli-compressed under its key,
// identical contents sharing one stream, the hash of every ".js" entry in key byte order, and
// each page's inline-script hashes in document order. The streams go into one blob that the
// assembler includes, so the table costs the compiler next to nothing.
// Usage: node scripts/pack.mjs <built dir> <window icon file> <output dir>
import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, relative, resolve, sep } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const [built, iconFile, outDir] = process.argv.slice(2).map((p) => resolve(p));

function filesBelow(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    return entry.isDirectory() ? filesBelow(path) : entry.isFile() ? [path] : [];
  });
}

export const scriptHash = (bytes) =>
  `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;

// Inline scripts: script elements without a "src" attribute, their exact text.
export function inlineScripts(html) {
  const found = [];
  for (const m of html.matchAll(/<script(\s[^>]*)?>([\s\S]*?)<\/script\s*>/gi))
    if (!/\ssrc\s*=/i.test(m[1] ?? "")) found.push(m[2]);
  return found;
}

const byteOrder = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b));
const files = filesBelow(built)
  .map((path) => ({ key: "/" + relative(built, path).split(sep).join("/"), bytes: readFileSync(path) }))
  .sort((a, b) => byteOrder(a.key, b.key));

const streamOf = new Map();  // content digest -> stream index
const streams = [];
const sizes = [];
let distinctBytes = 0;
const entries = files.map(({ key, bytes }) => {
  const digest = createHash("sha256").update(bytes).digest("hex");
  if (!streamOf.has(digest)) {
    streamOf.set(digest, streams.length);
    sizes.push(bytes.length);
    streams.push(brotliCompressSync(bytes, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    }));
    distinctBytes += bytes.length;
  }
  return { key, stream: streamOf.get(digest) };
});
const globalHashes = files.filter((f) => f.key.endsWith(".js")).map((f) => scriptHash(f.bytes));
const pages = files.filter((f) => f.key.endsWith(".html"))
  .map((f) => ({ key: f.key, hashes: inlineScripts(f.bytes.toString("utf8")).map(scriptHash) }));

const icon = readFileSync(iconFile);
if (icon.length !== 256 * 256 * 4) throw new Error("the window icon must be 256 x 256 RGBA");
let offset = 0;
const placed = streams.map((s) => { const at = offset; offset += s.length; return [at, s.length]; });
const iconOffset = offset;
mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, "ui_assets.blob"), Buffer.concat([...streams, icon]));

const quote = (text) => JSON.stringify(text);
const cpp = [
  "// Made by the user-interface build; do not edit.",
  "#include \"vantorel/ui-assets/ui-assets.h\"",
  "",
  "extern \"C\" const char vnt_ui_assets_blob[];",
  "",
  "namespace vnt::ui_assets {",
  "namespace {",
  "",
  "using context::AssetEntry;",
  "using context::PageScriptHashes;",
  "",
  "const std::string_view kStreams[] = {",
  ...placed.map(([at, size]) => `    {vnt_ui_assets_blob + ${at}, ${size}},`),
  "};",
  "",
  "constexpr std::uint32_t kStreamSizes[] = {",
  ...sizes.map((n) => `    ${n},`),
  "};",
  "",
  "constexpr AssetEntry kEntries[] = {",
  ...entries.map((e) => `    {${quote(e.key)}, ${e.stream}},`),
  "};",
  "",
  "constexpr std::string_view kGlobalScriptHashes[] = {",
  ...(globalHashes.length ? globalHashes.map((h) => `    ${quote(h)},`) : ["    \"\","]),
  "};",
  "",
  ...pages.map((p, i) => [
    `constexpr std::string_view kPage${i}[] = {`,
    ...(p.hashes.length ? p.hashes.map((h) => `    ${quote(h)},`) : ["    \"\","]),
    "};"].join("\n")),
  "",
  "const PageScriptHashes kPages[] = {",
  ...pages.map((p, i) => `    {${quote(p.key)}, std::span(kPage${i}, ${p.hashes.length})},`),
  "};",
  "",
  "}  // namespace",
  "",
  "const context::AssetTable& embedded_assets() {",
  "  static const context::AssetTable table(",
  "      kEntries, kStreams,",
  `      std::span(kGlobalScriptHashes, ${globalHashes.length}), kPages,`,
  "      std::span(reinterpret_cast<const std::uint8_t*>(vnt_ui_assets_blob) +",
  `                    ${iconOffset}, ${icon.length}),`,
  "      kStreamSizes);",
  "  return table;",
  "}",
  "",
  "}  // namespace vnt::ui_assets",
  "",
].join("\n");
writeFileSync(join(outDir, "ui_assets_table.cpp"), cpp);

const blobPath = join(outDir, "ui_assets.blob");
const blobDigest = createHash("sha256").update(readFileSync(blobPath)).digest("hex");
writeFileSync(join(outDir, "ui_assets_blob.S"), [
  // The blob's digest as a label: a compiler cache that hashes this text, not the included
  // file, then sees every change of the blob.
  `  .set vnt_ui_assets_blob_sha256_${blobDigest}, 0`,
  "  .section .rodata.vnt_ui_assets,\"a\"",
  "  .balign 16",
  "  .globl vnt_ui_assets_blob",
  "vnt_ui_assets_blob:",
  `  .incbin ${quote(blobPath)}`,
  "  .section .note.GNU-stack,\"\",@progbits",
  "",
].join("\n"));

const compressed = streams.reduce((n, s) => n + s.length, 0);
console.log(`ui assets: ${entries.length} keys, ${streams.length} streams, ` +
  `${compressed} compressed bytes for ${distinctBytes} bytes of distinct content`);
