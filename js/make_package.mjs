// Lays out the npm package in a folder: the entry files, the ES module
// sources and their CommonJS forms, the declarations, the WebAssembly
// module, package.json, the README and the licence.
//
//   node js/make_package.mjs MODULE.wasm OUTPUT_FOLDER
//
// The CommonJS forms are written from the ES modules by a rewrite of their
// imports and exports, which the sources keep to three shapes:
//   import { a, b } from "./x.mjs";     ->  const { a, b } = require("./x.cjs");
//   export const|function|class NAME     ->  the same without `export`
//   export { a, b };                     ->  module.exports = { a, b };
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [wasm, out] = process.argv.slice(2);
if (!wasm || !out) {
  console.error("usage: node js/make_package.mjs MODULE.wasm OUTPUT_FOLDER");
  process.exit(2);
}

function commonJs(source, file) {
  const names = [];
  let text = source
    .replace(/^import \{([^}]*)\} from "\.\/([\w.]+)\.mjs";$/gm, (_, list, name) => `const {${list}} = require("./${name}.cjs");`)
    .replace(/^export (const|function|class|async function) (\w+)/gm, (_, kind, name) => {
      names.push(name);
      return `${kind} ${name}`;
    })
    .replace(/^export \{([^}]*)\};$/gm, (_, list) => {
      names.push(...list.split(",").map((name) => name.trim()).filter(Boolean));
      return "";
    });
  if (/^\s*(import|export)\b/m.test(text) || /import\.meta/.test(text)) {
    throw new Error(`${file}: an import or export that the CommonJS rewrite does not take`);
  }
  return `"use strict";\n${text.trimEnd()}\n\nmodule.exports = { ${names.join(", ")} };\n`;
}

mkdirSync(out, { recursive: true });
for (const name of ["tables", "core"]) {
  const source = readFileSync(join(here, "src", `${name}.mjs`), "utf8");
  writeFileSync(join(out, `${name}.mjs`), source);
  writeFileSync(join(out, `${name}.cjs`), commonJs(source, `${name}.mjs`));
}
for (const name of ["index.mjs", "index.cjs", "browser.mjs", "index.d.ts"]) {
  copyFileSync(join(here, "src", name), join(out, name));
}
copyFileSync(join(here, "package.json"), join(out, "package.json"));
copyFileSync(join(here, "README.md"), join(out, "README.md"));
copyFileSync(join(here, "..", "LICENSE"), join(out, "LICENSE"));
copyFileSync(wasm, join(out, "cycleperiod.wasm"));
