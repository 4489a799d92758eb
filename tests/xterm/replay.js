// Replays byte streams on an independent terminal emulator and prints what its
// screen holds, so the screen-diff tests can compare it with their own model.
//
// Input on stdin: a JSON array of cases, each
//   {"cols": N, "rows": N, "chunks": ["<base64>", ...]}
// Output on stdout: a JSON array with one result per case:
//   {"cursor": [col, row], "cursorHidden": bool, "buffer": "normal"|"alternate",
//    "scrollRegion": [top, bottom], "modes": {...},
//    "rows": [[cell, ...], ...]}
// where a cell is {"ch": text, "w": width, "fg": [mode, value], "bg": [mode, value],
//   "attrs": bitmask} with bits bold 1, italic 2, dim 4, underline 8, blink 16,
//   inverse 32, invisible 64, strikethrough 128, and colour modes 0 default,
//   1 palette, 2 RGB.
'use strict';
const { Terminal } = require('@xterm/headless');
const readStdin = require('./read_stdin');

function colorOf(cell, fg) {
  const mode = fg ? (cell.isFgDefault() ? 0 : cell.isFgPalette() ? 1 : 2)
                  : (cell.isBgDefault() ? 0 : cell.isBgPalette() ? 1 : 2);
  return [mode, mode === 0 ? 0 : (fg ? cell.getFgColor() : cell.getBgColor())];
}

function attrsOf(cell) {
  return (cell.isBold() ? 1 : 0) | (cell.isItalic() ? 2 : 0) | (cell.isDim() ? 4 : 0) |
      (cell.isUnderline() ? 8 : 0) | (cell.isBlink() ? 16 : 0) | (cell.isInverse() ? 32 : 0) |
      (cell.isInvisible() ? 64 : 0) | (cell.isStrikethrough() ? 128 : 0);
}

function writeAll(term, chunks) {
  return chunks.reduce((done, chunk) => done.then(() => new Promise((resolve) => {
    term.write(Buffer.from(chunk, 'base64'), resolve);
  })), Promise.resolve());
}

async function replay(c) {
  const term = new Terminal({ cols: c.cols, rows: c.rows, allowProposedApi: true, scrollback: 0 });
  await writeAll(term, c.chunks);
  const buffer = term.buffer.active;
  const rows = [];
  const cell = buffer.getNullCell();
  for (let y = 0; y < term.rows; ++y) {
    const line = buffer.getLine(buffer.viewportY + y);
    const cells = [];
    for (let x = 0; x < term.cols; ++x) {
      line.getCell(x, cell);
      cells.push({ ch: cell.getChars(), w: cell.getWidth(), fg: colorOf(cell, true),
                   bg: colorOf(cell, false), attrs: attrsOf(cell) });
    }
    rows.push({ wrapped: line.isWrapped, cells });
  }
  const core = term._core;
  const result = {
    cursor: [buffer.cursorX, buffer.cursorY],
    cursorHidden: core.coreService.isCursorHidden,
    buffer: buffer.type,
    scrollRegion: [core.buffer.scrollTop, core.buffer.scrollBottom],
    modes: term.modes,
    rows,
  };
  term.dispose();
  return result;
}

(async () => {
  const cases = JSON.parse(await readStdin());
  const results = [];
  for (const c of cases) results.push(await replay(c));
  process.stdout.write(JSON.stringify(results));
})();
