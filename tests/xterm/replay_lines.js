// Replays byte streams on an independent terminal emulator and prints what its
// screen holds, so the screen-diff tests can compare it with their own model.
//
// Input on stdin: a JSON array of cases, each
//   {"cols": N, "rows": N, "chunks": ["<base64>", ...], "scrollback": N}
// (scrollback: how many of the newest scrollback lines to print, if any)
// Output on stdout: plain lines, easy to read without a JSON parser. Per case:
//   case <index>
//   cursor <col> <row> <hidden 0|1> <normal|alternate> <scroll top> <scroll bottom>
//   modes <autowrap> <app cursor keys> <bracketed paste> <focus events>
//         <mouse protocol: NONE|X10|VT200|DRAG|ANY> <sgr encoding 0|1> <cursor style|-> <cursor blink 0|1|->
//   grid <normal|alternate|scrollback> <rows>  (the active buffer first; the
//                                       normal one follows when the alternate
//                                       is shown; then the scrollback lines asked)
//   row <wrapped 0|1> <cell> <cell> ...
// where a cell is `text;width;fg;bg;attrs;ul style;ul colour;link` with
//   text    the code points in hex joined by '.', or '-' for an empty cell
//   colours `d` default, `pN` palette index N, `rXXXXXX` direct RGB
//   attrs   bold 1, italic 2, dim 4, underline 8, blink 16, inverse 32,
//           invisible 64, strikethrough 128
//   link    the OSC 8 URI hex-encoded, '-' for none, '?' for a link whose URI
//           the emulator lost
'use strict';
const { Terminal } = require('@xterm/headless');
const readStdin = require('./read_stdin');

// mode is the colour-mode bits (0 default, 1 or 2 palette, 3 RGB).
function colorText(mode, value) {
  if (mode === 0) return 'd';
  if (mode === 3) return 'r' + value.toString(16).padStart(6, '0');
  return 'p' + value;
}

function fgOf(cell) {
  return colorText(cell.isFgDefault() ? 0 : cell.isFgRGB() ? 3 : 1, cell.getFgColor());
}

function bgOf(cell) {
  return colorText(cell.isBgDefault() ? 0 : cell.isBgRGB() ? 3 : 1, cell.getBgColor());
}

const HAS_EXTENDED = 0x10000000;

// The underline colour as set by SGR 58 alone (the emulator's own reader
// falls back to the foreground when none is set).
function underlineColorOf(cell) {
  if (!(cell.bg & HAS_EXTENDED)) return 'd';
  const uc = cell.extended.underlineColor;
  if (uc === -1) return 'd';
  const mode = (uc >> 24) & 3;
  return colorText(mode, mode === 3 ? uc & 0xFFFFFF : uc & 0xFF);
}

function attrsOf(cell) {
  return (cell.isBold() ? 1 : 0) | (cell.isItalic() ? 2 : 0) | (cell.isDim() ? 4 : 0) |
      (cell.isUnderline() ? 8 : 0) | (cell.isBlink() ? 16 : 0) | (cell.isInverse() ? 32 : 0) |
      (cell.isInvisible() ? 64 : 0) | (cell.isStrikethrough() ? 128 : 0);
}

function textOf(cell) {
  const s = cell.getChars();
  if (s.length === 0) return '-';
  return Array.from(s, (ch) => ch.codePointAt(0).toString(16)).join('.');
}

function linkOf(core, cell) {
  if (!(cell.bg & HAS_EXTENDED)) return '-';
  const id = cell.extended.urlId;
  if (!id) return '-';
  // It forgets a link's URI when the line it was opened on is erased before
  // any text was written with it, while its cells still carry the link.
  const data = core._oscLinkService.getLinkData(id);
  if (!data || !data.uri) return '?';
  return Buffer.from(data.uri, 'utf8').toString('hex');
}

// The chunks are queued at once (each is still parsed as a chunk of its own,
// in order); waiting for each one's callback would cost a timer tick apiece.
function writeAll(term, chunks) {
  return new Promise((resolve) => {
    for (const chunk of chunks) term.write(Buffer.from(chunk, 'base64'));
    term.write('', resolve);
  });
}

// Lines [first, first + count) of the buffer, as grid `name`.
function dumpLines(out, core, term, buffer, name, first, count) {
  out.push(`grid ${name} ${count}`);
  const cell = buffer.getNullCell();
  for (let y = 0; y < count; ++y) {
    const line = buffer.getLine(first + y);
    const cells = [];
    for (let x = 0; x < term.cols; ++x) {
      line.getCell(x, cell);
      cells.push([textOf(cell), cell.getWidth(), fgOf(cell), bgOf(cell), attrsOf(cell),
                  cell.getUnderlineStyle(), underlineColorOf(cell), linkOf(core, cell)].join(';'));
    }
    out.push(`row ${line.isWrapped ? 1 : 0} ${cells.join(' ')}`);
  }
}

async function replay(c, index) {
  const out = [];
  const term = new Terminal({ cols: c.cols, rows: c.rows, allowProposedApi: true, scrollback: 1000 });
  await writeAll(term, c.chunks);
  const core = term._core;
  const buffer = term.buffer.active;
  const dec = core.coreService.decPrivateModes;
  const mouse = core.coreMouseService;
  out.push(`case ${index}`);
  // After a character in the last column it reports the column one past the
  // edge, autowrap on or off; the next character still goes to the last
  // column (autowrap off) or the next row, so that is the last column.
  const cursorX = Math.min(buffer.cursorX, term.cols - 1);
  out.push(`cursor ${cursorX} ${buffer.cursorY} ${core.coreService.isCursorHidden ? 1 : 0} ${buffer.type} ` +
           `${core.buffer.scrollTop} ${core.buffer.scrollBottom}`);
  out.push(`modes ${dec.wraparound ? 1 : 0} ${dec.applicationCursorKeys ? 1 : 0} ` +
           `${dec.bracketedPasteMode ? 1 : 0} ${dec.sendFocus ? 1 : 0} ${mouse.activeProtocol} ` +
           `${mouse.activeEncoding === 'SGR' ? 1 : 0} ${dec.cursorStyle === undefined ? '-' : dec.cursorStyle} ` +
           `${dec.cursorBlink === undefined ? '-' : dec.cursorBlink ? 1 : 0}`);
  dumpLines(out, core, term, buffer, buffer.type, buffer.baseY, term.rows);
  const normal = term.buffer.normal;
  if (buffer.type === 'alternate') dumpLines(out, core, term, normal, 'normal', normal.baseY, term.rows);
  if (c.scrollback > 0) {
    const count = Math.min(c.scrollback, normal.baseY);
    dumpLines(out, core, term, normal, 'scrollback', normal.baseY - count, count);
  }
  term.dispose();
  return out;
}

(async () => {
  const cases = JSON.parse(await readStdin());
  // All cases at once: each terminal's queued writes run between the others'.
  const results = await Promise.all(cases.map((c, i) => replay(c, i)));
  const out = results.flat();
  out.push('end');
  process.stdout.write(out.join('\n') + '\n');
})();
