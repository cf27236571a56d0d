// The package in Node as an ES module: the WebAssembly module beside this
// file is loaded at import, so every call is ready once the import is.
import { init } from "./core.mjs";

export * from "./core.mjs";

await init(new URL("./cycleperiod.wasm", import.meta.url));
