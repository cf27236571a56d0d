// A live measurement in Node that survives a restart: each bar is pushed to
// a stream and its smooth period printed; after every bar the stream's
// image is saved (written beside, then renamed, so that a stop never leaves
// half an image). Started again, the program loads the image and carries on
// from the bar after the last one it measured, with the values of a run
// never stopped.
//
//   node node_stream.mjs PRICES.csv STATE.image [BARS]
//
// PRICES.csv has the columns date,open,high,low,...; BARS, if given, stops
// after that many new bars (as a stopped feed would).
import { existsSync, readFileSync, renameSync, writeFileSync } from "node:fs";

import { Stream } from "cycleperiod";

const [pricesPath, imagePath, stopAfter] = process.argv.slice(2);
if (!imagePath) {
  console.error("usage: node node_stream.mjs PRICES.csv STATE.image [BARS]");
  process.exit(2);
}

// Carry on from the saved state, or start afresh.
let stream;
try {
  stream = existsSync(imagePath) ? Stream.load(readFileSync(imagePath)) : new Stream();
} catch (error) {
  console.error(`node_stream: cannot use ${imagePath}: ${error.message}; remove it to start afresh`);
  process.exit(1);
}
// The bars measured before the restart, which the stream has taken.
const measured = Number(stream.bars);

const values = new Float32Array(10); // one array, reused for every bar
let left = stopAfter === undefined ? Infinity : Number(stopAfter);
const rows = readFileSync(pricesPath, "utf8").split("\n").slice(1); // after the header
for (const [bar, row] of rows.entries()) {
  const [date, , high, low] = row.split(",");
  if (left === 0 || low === undefined) break;
  if (bar < measured) continue; // measured before the restart
  stream.push(Number(high), Number(low), values);
  writeFileSync(`${imagePath}.new`, stream.save());
  renameSync(`${imagePath}.new`, imagePath);
  console.log(Number.isNaN(values[0]) ? `${date} warm-up` : `${date} ${values[0].toFixed(6)}`);
  left -= 1;
}
stream.free();
