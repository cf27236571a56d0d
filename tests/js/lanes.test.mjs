// The lane kernels that the WebAssembly module runs (the AVX2 units over
// 128-bit SIMD) give the portable kernels' bits in double precision: the
// checks of tests/js/lane_kernels.cpp, built into a module of their own.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

const path = process.env.CYCLEPERIOD_WASM_LANE_CHECK;
// libc++'s messages of a failed allocation would write to standard error:
// this module imports what it needs for that, which nothing here calls.
const unused = () => {
  throw new Error("the check module wrote to a file");
};
const { instance } = await WebAssembly.instantiate(readFileSync(path), {
  wasi_snapshot_preview1: { fd_close: unused, fd_seek: unused, fd_write: unused },
});

for (const check of ["CheckSignalToNoise", "CheckPhase", "CheckPhaseChange"]) {
  test(`${check}: the lanes' bits are the portable kernel's`, () => {
    assert.equal(instance.exports[check](), -1, "the index of the first difference");
  });
}
