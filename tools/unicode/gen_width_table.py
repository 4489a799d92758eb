#!/usr/bin/env python3
"""Generates the terminal width table vt/src/unicode/width_table.hpp.

Reads three files of the Unicode Character Database, version 15.0.0:
UnicodeData.txt, EastAsianWidth.txt and DerivedCoreProperties.txt. Debian's
`unicode-data` package installs them under /usr/share/unicode/:

    apt-get install -y unicode-data
    python3 tools/unicode/gen_width_table.py            # rewrites the table
    python3 tools/unicode/gen_width_table.py --check    # fails if it is stale

The width of a code point, checked in this order:
  3  U+17D8, which terminals draw three cells wide.
  0  General_Category Mn (nonspacing mark), Me (enclosing mark) and Cf (format),
     every other Default_Ignorable_Code_Point (ZWJ, the variation selectors,
     the Hangul fillers, the unassigned tag-plane ranges), and the Hangul medial
     vowels and final consonants U+1160-U+11FF and U+D7B0-U+D7FF (whole ranges,
     unassigned gaps included), which conjoin into the preceding initial.
  2  East_Asian_Width W or F, with the defaults of EastAsianWidth.txt for code
     points it does not list (W in the CJK ideograph blocks and planes 2 and 3).
  1  everything else.

Where the classes overlap, zero width wins over East_Asian_Width, as is usual
for terminal tables: these code points draw nothing of their own or attach to
the previous cell, and East_Asian_Width only says how wide a glyph would be.
In 15.0.0 this concerns the wide combining marks U+302A-U+302D, U+3099-U+309A
and U+16FE4, and the wide default-ignorable fillers U+115F and U+3164; all
five groups are 0. Format characters that some fonts draw (the soft hyphen
U+00AD, the Arabic number signs U+0600-U+0605) are 0 as well, as the rule
for Cf says.

Code points that char_width settles before it consults the table (ASCII,
controls, surrogates, the CJK and Hangul syllable blocks, the wide emoji) get
their table width all the same, so the table is a complete width function on
its own.

The output packs each run of equal width into one 32-bit word, the run's first
code point shifted left by two with the width in the low two bits; a run lasts
until the next one starts. Lookup is a bisection over the sorted words.
"""

import argparse
import os
import re
import sys

UNICODE_VERSION = "15.0.0"
MAX_CODE_POINT = 0x10FFFF

# Hangul Jungseong and Jongseong: zero width, including the gaps in the ranges.
HANGUL_MEDIAL_AND_FINAL = [(0x1160, 0x11FF), (0xD7B0, 0xD7FF)]
THREE_CELL = 0x17D8
ZERO_WIDTH_CATEGORIES = {"Mn", "Me", "Cf"}
WIDE_EAST_ASIAN_WIDTHS = {"W", "F"}

# Defaults that EastAsianWidth.txt states in its header for unlisted code points.
EAST_ASIAN_WIDTH_DEFAULT_WIDE = [
    (0x3400, 0x4DBF),
    (0x4E00, 0x9FFF),
    (0xF900, 0xFAFF),
    (0x20000, 0x2FFFD),
    (0x30000, 0x3FFFD),
]

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_OUTPUT = os.path.join(REPO_ROOT, "vt", "src", "unicode", "width_table.hpp")
RUNS_PER_LINE = 4


def fail(message):
    sys.exit("gen_width_table: " + message)


def check_version(path):
    """The first line of a derived UCD file names it with its version."""
    with open(path, encoding="utf-8") as f:
        first = f.readline()
    name = os.path.splitext(os.path.basename(path))[0]
    expected = "# %s-%s.txt" % (name, UNICODE_VERSION)
    if first.strip() != expected:
        fail("%s: expected header %r, found %r" % (path, expected, first.strip()))


def property_lines(path):
    """Yields (first, last, fields) for each data line of a UCD property file."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            data = line.split("#", 1)[0].strip()
            if not data:
                continue
            fields = [x.strip() for x in data.split(";")]
            first, _, last = fields[0].partition("..")
            yield int(first, 16), int(last or first, 16), fields[1:]


def general_categories(path):
    """Maps code point -> General_Category; ranges come as First/Last pairs."""
    categories = {}
    range_start = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp, name, category = int(fields[0], 16), fields[1], fields[2]
            if name.endswith(", First>"):
                range_start = cp
                continue
            if name.endswith(", Last>"):
                if range_start is None:
                    fail("%s: range end U+%04X without a start" % (path, cp))
                for c in range(range_start, cp + 1):
                    categories[c] = category
                range_start = None
                continue
            categories[cp] = category
    return categories


def compute_widths(ucd):
    eaw_path = os.path.join(ucd, "EastAsianWidth.txt")
    dcp_path = os.path.join(ucd, "DerivedCoreProperties.txt")
    check_version(eaw_path)
    check_version(dcp_path)
    categories = general_categories(os.path.join(ucd, "UnicodeData.txt"))

    wide = [False] * (MAX_CODE_POINT + 1)
    for first, last in EAST_ASIAN_WIDTH_DEFAULT_WIDE:
        for c in range(first, last + 1):
            wide[c] = True
    for first, last, fields in property_lines(eaw_path):
        for c in range(first, last + 1):
            wide[c] = fields[0] in WIDE_EAST_ASIAN_WIDTHS

    zero = [False] * (MAX_CODE_POINT + 1)
    for cp, category in categories.items():
        if category in ZERO_WIDTH_CATEGORIES:
            zero[cp] = True
    for first, last, fields in property_lines(dcp_path):
        if fields[0] == "Default_Ignorable_Code_Point":
            for c in range(first, last + 1):
                zero[c] = True
    for first, last in HANGUL_MEDIAL_AND_FINAL:
        for c in range(first, last + 1):
            zero[c] = True

    widths = [0 if z else 2 if w else 1 for z, w in zip(zero, wide)]
    widths[THREE_CELL] = 3
    return widths


def runs_of(widths):
    runs = []
    for cp, width in enumerate(widths):
        if not runs or runs[-1][1] != width:
            runs.append((cp, width))
    return runs


def render(runs):
    lines = [
        "#pragma once",
        "// Generated by tools/unicode/gen_width_table.py from the Unicode %s" % UNICODE_VERSION,
        "// Character Database; do not edit. To regenerate, install Debian's unicode-data",
        "// package and run: python3 tools/unicode/gen_width_table.py",
        "",
        "#include <array>",
        "#include <cstdint>",
        "",
        "namespace quenlar::width_table {",
        "",
        'inline constexpr char kUnicodeVersion[] = "%s";' % UNICODE_VERSION,
        "",
        "// One word per run of equal width: the run's first code point in bits 2 and",
        "// up, its width (0 to 3) in bits 0 and 1. A run lasts until the next begins.",
        "constexpr std::uint32_t run(std::uint32_t first, std::uint32_t width) { return first << 2 | width; }",
        "",
        "inline constexpr std::array<std::uint32_t, %d> kRuns = {{" % len(runs),
    ]
    for i in range(0, len(runs), RUNS_PER_LINE):
        chunk = runs[i:i + RUNS_PER_LINE]
        lines.append("    " + " ".join("run(0x%05X, %d)," % r for r in chunk))
    lines += ["}};", "", "}  // namespace quenlar::width_table", ""]
    return "\n".join(lines)


def arguments(description, default_output):
    """The generators' command line: where the UCD is, the output, --check."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--ucd", default="/usr/share/unicode", help="directory of the UCD files")
    parser.add_argument("--output", default=default_output, help="table file to write")
    parser.add_argument("--check", action="store_true", help="fail when the table differs")
    return parser.parse_args()


def write_or_check(output, text, check):
    """Writes the generated text, or with check fails when the file differs."""
    if check:
        with open(output, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit("%s is stale; rerun %s without --check" % (output, os.path.basename(sys.argv[0])))
        return
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    args = arguments(__doc__.splitlines()[0], DEFAULT_OUTPUT)

    write_or_check(args.output, render(runs_of(compute_widths(args.ucd))), args.check)


if __name__ == "__main__":
    main()
