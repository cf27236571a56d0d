// The package in a browser (or a bundler): `await init()` once first; with
// no argument it fetches cycleperiod.wasm from beside this file.
import { init as load } from "./core.mjs";

export * from "./core.mjs";

/** Loads the module (from beside this file when no source is given). */
export function init(source = new URL("./cycleperiod.wasm", import.meta.url)) {
  return load(source);
}
