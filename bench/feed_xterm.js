// The independent emulator's side of bench/compare_feed: feeds each file to
// @xterm/headless the way feed_throughput feeds our terminal (8192-byte
// chunks, a terminal of --size COLSxROWS with 1000 rows of scrollback, one
// warm-up pass, the fastest of five timed passes) and prints one line per
// file: "<name> <MB/s> MB/s" (MB = 10^6 bytes).
//
// Chunks go through the emulator's synchronous write path: its public
// write() parses in slices of 12 ms and waits for a timer between them, and
// that idle time is not the emulator's cost. The package comes from NODE_PATH
// (the tests' pinned install under build/<preset>/tests/xterm/npm).
'use strict';
const fs = require('fs');
const { Terminal } = require('@xterm/headless');

const kChunk = 8192;
const kPasses = 5;

function feedAll(term, bytes) {
  for (let at = 0; at < bytes.length; at += kChunk) term._core.writeSync(bytes.subarray(at, at + kChunk));
}

function measure(bytes, cols, rows) {
  const term = new Terminal({ cols, rows, scrollback: 1000, allowProposedApi: true, logLevel: 'off' });
  feedAll(term, bytes);
  let best = 0;
  for (let pass = 0; pass < kPasses; ++pass) {
    const start = process.hrtime.bigint();
    feedAll(term, bytes);
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    best = Math.max(best, bytes.length / seconds / 1e6);
  }
  term.dispose();
  return best;
}

function main(args) {
  let cols = 80;
  let rows = 24;
  const files = [];
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--size' && i + 1 < args.length) {
      const m = /^(\d+)x(\d+)$/.exec(args[++i]);
      if (!m) throw new Error(`bad size ${args[i]}`);
      cols = Number(m[1]);
      rows = Number(m[2]);
    } else {
      files.push(args[i]);
    }
  }
  for (const file of files) {
    process.stdout.write(`${file} ${measure(fs.readFileSync(file), cols, rows).toFixed(1)} MB/s\n`);
  }
}

main(process.argv.slice(2));
