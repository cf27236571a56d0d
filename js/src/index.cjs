"use strict";
// The package in Node as a CommonJS module: `await init()` once first; with
// no argument it reads cycleperiod.wasm from beside this file.
const path = require("node:path");
const core = require("./core.cjs");

/** Loads the module (from beside this file when no source is given). */
function init(source = path.join(__dirname, "cycleperiod.wasm")) {
  return core.init(source);
}

module.exports = { ...core, init };
