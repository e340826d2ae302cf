// Word-level marks inside a changed line and its partner: a longest common subsequence over
// tokens (whitespace runs, word runs, single other characters), bounded so a long or noisy line
// costs at most a 12,000-cell table.
export interface WordSegment { text: string; changed: boolean }
export interface WordDiff { before: WordSegment[]; after: WordSegment[] }

export const WORD_DIFF_MAX_CHARS = 16_384;
export const WORD_DIFF_MAX_TOKENS = 160;
export const WORD_DIFF_MAX_CELLS = 12_000;

const TOKEN = /\s+|[\p{L}\p{N}_]+|[\s\S]/gu;
export const tokenize = (text: string): string[] => text.match(TOKEN) ?? [];

function push(segments: WordSegment[], text: string, changed: boolean) {
  const last = segments.at(-1);
  if (last && last.changed === changed) last.text += text;
  else segments.push({ text, changed });
}

// Null: the line is drawn without word marks.
export function wordDiff(before: string, after: string): WordDiff | null {
  if (before === after) return { before: [{ text: before, changed: false }], after: [{ text: after, changed: false }] };
  if (before.length > WORD_DIFF_MAX_CHARS || after.length > WORD_DIFF_MAX_CHARS) return null;
  const a = tokenize(before);
  const b = tokenize(after);
  if (a.length === 0 || b.length === 0) return null;
  if (a.length > WORD_DIFF_MAX_TOKENS || b.length > WORD_DIFF_MAX_TOKENS || a.length * b.length > WORD_DIFF_MAX_CELLS) return null;
  const width = b.length + 1;
  // table[i][j]: the common subsequence length of a[i..] and b[j..].
  const table = new Uint16Array((a.length + 1) * width);
  for (let i = a.length - 1; i >= 0; i -= 1) {
    for (let j = b.length - 1; j >= 0; j -= 1) {
      table[i * width + j] = a[i] === b[j] ? table[(i + 1) * width + j + 1] + 1
        : Math.max(table[(i + 1) * width + j], table[i * width + j + 1]);
    }
  }
  const out: WordDiff = { before: [], after: [] };
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    if (i < a.length && j < b.length && a[i] === b[j]) {
      push(out.before, a[i], false);
      push(out.after, b[j], false);
      i += 1;
      j += 1;
    } else if (j < b.length && (i >= a.length || table[i * width + j + 1] >= table[(i + 1) * width + j])) {
      push(out.after, b[j], true);
      j += 1;
    } else {
      push(out.before, a[i], true);
      i += 1;
    }
  }
  return out;
}
