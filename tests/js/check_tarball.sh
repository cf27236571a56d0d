#!/bin/sh
# The tarball that `npm pack` made, installed into an empty folder with
# `npm install ./cycleperiod-VERSION.tgz` and used from there as a user
# would: by its name from an ES module and from CommonJS, and with the
# package's tests run again against the installed copy. The examples' tests
# use the folder afterwards.
#
#   check_tarball.sh NPM NODE TARBALL WORK_FOLDER TESTS_FOLDER
#
# CYCLEPERIOD_NATIVE_VALUES is the native program of the tests.
set -eu
npm=$1 node=$2 tarball=$3 work=$4 tests=$5

rm -rf "$work"
mkdir -p "$work"
cp "$tarball" "$work/"
cd "$work"
# No dependencies: nothing is fetched.
"$npm" install --silent --no-audit --no-fund --offline "./$(basename "$tarball")"
test -f node_modules/cycleperiod/cycleperiod.wasm

cat > by-name.mjs <<'EOF'
import { createRequire } from "node:module";
import * as esm from "cycleperiod";
const cjs = createRequire(import.meta.url)("cycleperiod");
const high = Array.from({ length: 400 }, (_, k) => 100 + 5 * Math.sin(k / 3) + (k % 7) / 10);
const low = high.map((h) => h - 1.5);
await cjs.init();
const a = esm.cyclePeriods(high, low), b = cjs.cyclePeriods(high, low);
for (const name of esm.OUTPUTS) {
  if (Buffer.compare(Buffer.from(a[name].buffer), Buffer.from(b[name].buffer)) !== 0) throw new Error(name);
}
const keys = (m) => Object.keys(m).filter((k) => k !== "default").sort().join();
if (keys(esm) !== keys(cjs)) throw new Error(`ES module ${keys(esm)}, CommonJS ${keys(cjs)}`);
console.log(`cycleperiod ${esm.VERSION} by name: the ES module and CommonJS agree; period ${a.smoothPeriod[399]}`);
EOF
"$node" by-name.mjs

# The tests again, on the installed package.
CYCLEPERIOD_JS_PACKAGE="$work/node_modules/cycleperiod" "$node" --test "$tests/batch.test.mjs" "$tests/stream.test.mjs" \
  > tests.log 2>&1 || { cat tests.log; exit 1; }
tail -n 8 tests.log | grep -E '^# (pass|fail)'
