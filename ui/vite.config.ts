import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { defineConfig, type Plugin } from "vite";
// @ts-ignore: plain module shared with the palette
import { tokenBlocks } from "./theme/tokens-css.mjs";

const here = import.meta.dirname;
const outDir = process.env.VNT_UI_OUT ?? resolve(here, "dist");
const publicDir = process.env.VNT_UI_STAGE ?? resolve(here, ".stage");

// Every page gets the shared end of its head, with the theme bootstrap inline: the same bytes on
// every page, so its hash repeats in each page's list. The colour tokens come from one table.
function vantorelPages(): Plugin {
  const bootstrap = readFileSync(resolve(here, "theme/bootstrap.js"), "utf8").trim();
  const sharedHead = readFileSync(resolve(here, "pages/head.html"), "utf8").trimEnd();
  return {
    name: "vantorel-pages",
    enforce: "pre",
    transformIndexHtml: {
      order: "pre",
      handler(html) {
        return html
          .replace("    <!--vantorel:shared-head-->", sharedHead)
          .replace("<!--vantorel:theme-bootstrap-->", `<script>${bootstrap}</script>`);
      },
    },
    transform(code, id) {
      if (!id.endsWith("/theme/theme.css")) return null;
      return code.replace("/* vantorel:colour-tokens */", tokenBlocks());
    },
  };
}

// Vite puts the bundled style sheet and scripts at the end of the head; the pages want them
// where their sources stand, after the viewport and before the theme entries.
function headOrder(): Plugin {
  return {
    name: "vantorel-head-order",
    transformIndexHtml: {
      order: "post",
      handler(html) {
        const built = /\s*<(?:link rel="stylesheet"[^>]*>|script type="module"[^>]*><\/script>)/g;
        // The style sheet first, then the scripts.
        const tags = (html.match(built) ?? []).sort(
          (a, b) => Number(a.includes("<script")) - Number(b.includes("<script")));
        const rest = html.replace(built, "");
        return rest.replace("<!--vantorel:built-assets-->", tags.map((t) => t.trim()).join("\n    "));
      },
    },
  };
}

export default defineConfig({
  root: here,
  base: "/",
  publicDir,
  plugins: [vantorelPages(), headOrder()],
  esbuild: { jsx: "automatic" },
  build: {
    outDir,
    emptyOutDir: true,
    assetsDir: "assets",
    modulePreload: { polyfill: false },
    cssCodeSplit: false,
    reportCompressedSize: false,
    // One script for the whole interface; its compressed size is held to its budget by the
    // asset-size benchmark, not by this warning.
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      // The kits mark their modules for server rendering frameworks ("use client"); a single
      // page bundle has nothing to do with the mark.
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
      input: {
        index: resolve(here, "index.html"),
        splash: resolve(here, "splash.html"),
        notFound: resolve(here, "404.html"),
      },
    },
  },
});
