// The whole of stdin as UTF-8 text, for the replay scripts.
'use strict';

module.exports = function readStdin() {
  return new Promise((resolve) => {
    const parts = [];
    process.stdin.on('data', (d) => parts.push(d));
    process.stdin.on('end', () => resolve(Buffer.concat(parts).toString('utf8')));
  });
};
