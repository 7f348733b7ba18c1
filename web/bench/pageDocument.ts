// Page documents of a chosen size for the page benchmarks: headings, paragraphs, lists and, about
// every 27th block, a code block of a dozen lines in one of several languages or in none
// (which the highlighter has to guess), about 200 of them in a 1 MB page.

const CODE_SAMPLES: [string | null, string][] = [
  [
    "js",
    `export function debounce(fn, wait = 100) {\n  let timer = null;\n  return (...args) => {\n    clearTimeout(timer);\n    timer = setTimeout(() => fn(...args), wait);\n  };\n}\n\nconst pages = await fetchPages({ limit: 50 });\nfor (const page of pages) {\n  console.log(\`\${page.id}: \${page.title}\`);\n}`,
  ],
  [
    "python",
    `import json\nfrom pathlib import Path\n\n\ndef load_notes(folder: Path) -> list[dict]:\n    """Every note below folder, newest first."""\n    notes = []\n    for path in sorted(folder.glob("*.json")):\n        with path.open() as f:\n            notes.append(json.load(f))\n    return sorted(notes, key=lambda n: n["updated_at"], reverse=True)`,
  ],
  [
    null,
    `SELECT p.id, p.title, count(t.id) AS todos\nFROM pages AS p\nLEFT JOIN todos AS t ON t.page_id = p.id\nWHERE p.workspace_id = ?1\n  AND p.updated_at > datetime('now', '-7 days')\nGROUP BY p.id\nORDER BY p.position, p.title COLLATE NOCASE\nLIMIT 100;`,
  ],
  [
    "css",
    `.editor-content pre {\n  background: var(--code-bg);\n  border-radius: 6px;\n  padding: 12px 16px;\n  font-family: "JetBrains Mono", monospace;\n}\n\n.editor-content pre code {\n  white-space: pre-wrap;\n  tab-size: 4;\n}`,
  ],
  [
    "cpp",
    `#include <vector>\n#include <string>\n\nstruct Note {\n  std::string id;\n  std::string title;\n};\n\nstd::vector<Note> newest(const std::vector<Note>& all, std::size_t n) {\n  std::vector<Note> out(all.begin(), all.begin() + std::min(n, all.size()));\n  return out;\n}`,
  ],
  [
    null,
    `#!/bin/sh\nset -eu\nfor f in "$@"; do\n  if [ -f "$f" ]; then\n    gzip -9 "$f" && echo "packed $f"\n  fi\ndone`,
  ],
];

/** A page document (stored text) of at least `bytes` characters. */
export function documentOfSize(bytes: number): string {
  const text = (n: number) => ({
    type: "text",
    text: `Line ${n}: the quick brown fox jumps over the lazy dog while notes pile up in the marsh. `,
  });
  const paragraph = (n: number) => ({
    type: "paragraph",
    attrs: { textAlign: null },
    content: [text(n)],
  });
  const code = (n: number) => {
    const [language, sample] = CODE_SAMPLES[Math.floor(n / 27) % CODE_SAMPLES.length]!;
    return { type: "codeBlock", attrs: { language }, content: [{ type: "text", text: sample }] };
  };
  const blocks: unknown[] = [];
  let size = 0;
  for (let n = 0; size < bytes; n++) {
    const block =
      n % 27 === 0
        ? code(n)
        : n % 20 === 0
          ? { type: "heading", attrs: { textAlign: null, level: 2 }, content: [text(n)] }
          : n % 7 === 0
            ? { type: "bulletList", content: [{ type: "listItem", content: [paragraph(n)] }] }
            : paragraph(n);
    blocks.push(block);
    size += JSON.stringify(block).length + 1;
  }
  blocks.push({ type: "paragraph", attrs: { textAlign: null } });
  return JSON.stringify({ type: "doc", content: blocks });
}
