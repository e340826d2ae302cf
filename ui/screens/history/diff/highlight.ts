// Syntax highlighting of diff text: the file's language mapped to a grammar, the source turned
// into token spans whose texts are always escaped (nothing in a file ever becomes markup), and one
// bounded cache shared by every viewer.
import "./prismSetup";
import Prism from "prismjs";
import "prismjs/components/prism-c";
import "prismjs/components/prism-cpp";
import "prismjs/components/prism-csharp";
import "prismjs/components/prism-bash";
import "prismjs/components/prism-go";
import "prismjs/components/prism-java";
import "prismjs/components/prism-json";
import "prismjs/components/prism-jsx";
import "prismjs/components/prism-kotlin";
import "prismjs/components/prism-markdown";
import "prismjs/components/prism-markup-templating";
import "prismjs/components/prism-php";
import "prismjs/components/prism-python";
import "prismjs/components/prism-r";
import "prismjs/components/prism-ruby";
import "prismjs/components/prism-rust";
import "prismjs/components/prism-sql";
import "prismjs/components/prism-swift";
import "prismjs/components/prism-toml";
import "prismjs/components/prism-typescript";
import "prismjs/components/prism-tsx";
import "prismjs/components/prism-yaml";
import "prismjs/components/prism-lua";

export const HIGHLIGHT_MAX_CHARS = 16_384;
export const HIGHLIGHT_CACHE_SIZE = 4_000;

const ALIASES: Readonly<Record<string, string>> = {
  shellscript: "bash", dockerfile: "bash", makefile: "bash", cmake: "bash", sh: "bash", shell: "bash",
  html: "markup", xml: "markup", svg: "markup", vue: "markup", svelte: "markup",
  scss: "css", less: "css",
};

// The grammar's name for a language, when one is registered.
export function grammarName(language: string | undefined | null): string | null {
  if (!language) return null;
  const name = ALIASES[language] ?? language;
  return Object.prototype.hasOwnProperty.call(Prism.languages, name) && typeof Prism.languages[name] === "object" ? name : null;
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>\u00a0]/g, (c) => (c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : "&nbsp;"));
}

// Grammar names are ours, but keep class names to plain word characters all the same.
const className = (name: string) => name.replace(/[^A-Za-z0-9_-]/g, "");

function render(stream: string | Prism.Token | (string | Prism.Token)[]): string {
  if (typeof stream === "string") return escapeHtml(stream);
  if (Array.isArray(stream)) return stream.map(render).join("");
  const aliases = stream.alias === undefined ? [] : Array.isArray(stream.alias) ? stream.alias : [stream.alias];
  const classes = ["token", stream.type, ...aliases].map(className).filter(Boolean).join(" ");
  return `<span class="${classes}">${render(stream.content)}</span>`;
}

const cache = new Map<string, string>();

export function highlightCode(source: string, language: string | undefined | null): string {
  const key = `${language ?? ""}\u0000${source}`;
  const cached = cache.get(key);
  if (cached !== undefined) return cached;
  const grammar = grammarName(language);
  const html = grammar && source.length <= HIGHLIGHT_MAX_CHARS
    ? render(Prism.tokenize(source, Prism.languages[grammar]))
    : escapeHtml(source);
  if (cache.size >= HIGHLIGHT_CACHE_SIZE) {
    const oldest = cache.keys().next().value;
    if (oldest !== undefined) cache.delete(oldest);
  }
  cache.set(key, html);
  return html;
}

export const highlightCacheSize = () => cache.size;
export const clearHighlightCache = () => cache.clear();
