// docs/javascript.md describes what js/src/index.d.ts declares: a heading
// for every exported name and for every member of its classes, with the
// parameters of each function and method as declared, and no heading for
// anything that the declarations do not have.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

const declarations = readFileSync(new URL("../../js/src/index.d.ts", import.meta.url), "utf8");
const reference = readFileSync(new URL("../../docs/javascript.md", import.meta.url), "utf8");

// "(high: Prices, low: Prices, output?: OutputSpelling)" -> "high, low, output?"
function parameters(list) {
  let depth = 0, current = "";
  const parts = [];
  for (const character of list) {
    if ("(<[{".includes(character)) depth++;
    if (")>]}".includes(character)) depth--;
    if (character === "," && depth === 0) {
      parts.push(current);
      current = "";
    } else current += character;
  }
  parts.push(current);
  return parts.map((part) => part.trim()).filter(Boolean).map((part) => /^[\w$]+\??/.exec(part)[0]).join(", ");
}

// The headings the declarations call for, each as the page must write it.
function expectedHeadings() {
  const headings = new Set();
  const text = declarations.replace(/\/\*\*[\s\S]*?\*\//g, "").replace(/\/\/.*$/gm, "");
  for (const match of text.matchAll(/^export (?:declare )?(const|type|interface|function|class) (\w+)([\s\S]*?)(?=^export |$(?![\s\S]))/gm)) {
    const [, kind, name, rest] = match;
    if (kind === "function") {
      // The first of a function's overloads.
      if ([...headings].some((h) => h.startsWith(`${name}(`))) continue;
      const list = /^\(([\s\S]*?)\):/.exec(rest.trim())[1];
      headings.add(`${name}(${parameters(list)})`);
    } else headings.add(name);
    if (kind !== "class") continue;
    const body = rest.slice(rest.indexOf("{") + 1, rest.lastIndexOf("}"));
    for (const member of body.matchAll(/^ {2}(static |readonly )*([\w$]+|\[Symbol\.\w+\])(\([^)]*\))?/gm)) {
      const [, modifier, memberName, list] = member;
      const owner = modifier?.startsWith("static") ? name : name === "Stream" ? "stream" : "error";
      const dot = memberName.startsWith("[") ? "" : ".";
      if (memberName === "constructor") headings.add(`new ${name}(${parameters(list.slice(1, -1))})`);
      else if (list) headings.add(`${owner}${dot}${memberName}(${parameters(list.slice(1, -1))})`);
      else headings.add(`${owner}${dot}${memberName}`);
    }
  }
  return headings;
}

test("the reference page's headings are index.d.ts's declarations", () => {
  const expected = expectedHeadings();
  assert.ok(expected.has("cyclePeriod(high, low, output?, options?)"), [...expected].join("; "));
  assert.ok(expected.has("stream.push(high, low, out?)"));
  const written = new Set([...reference.matchAll(/^#{3,4} `([^`]+)`\s*$/gm)].map((m) => m[1]));
  const missing = [...expected].filter((h) => !written.has(h));
  const extra = [...written].filter((h) => !expected.has(h));
  assert.deepEqual({ missing, extra }, { missing: [], extra: [] },
    "docs/javascript.md needs a heading (### `name`) for each declaration of js/src/index.d.ts, and no other");
});
