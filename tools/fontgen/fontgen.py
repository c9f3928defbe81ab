#!/usr/bin/env python3
"""Writes the letter glyphs of the SYSTEM, SMALL and LARGE fonts as glyph art.

The glyphs are taken from the PCF strikes of Terminus Font (Debian package
xfonts-terminus, SIL Open Font License 1.1, see src/graphics/fonts/OFL.txt)
and placed into the cells of our fonts, whose widths are fixed by the screen
layouts:

    python3 tools/fontgen/fontgen.py /usr/share/fonts/X11/misc > src/graphics/fonts/text_glyphs.h

The 12-row fonts come from the 6x12 strike, LARGE from the 12x24 bold strike
and LARGE's medium digits and signs (14 rows) from rows 2..15 of the 10x20 bold
strike. A glyph keeps its place in the strike's cell when it fits the cell
less its last column (the gap to the next letter) and the cell is at most one
column wider than the strike's; otherwise its ink is centred in that space. A
glyph whose ink does not fit at all is an error: it must be drawn by hand
instead (HAND_DRAWN lists those).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pcf  # noqa: E402

# Kamenicky (code page 895) 0x80..0xAF.
KAMENICKY = "ČüéďäĎŤčěĚĹÍľĺÄÁÉžŽôöÓůÚýÖÜŠĽÝŘťáíóúňŇŮÔšřŕŔ¼§«»"

# Cell widths of 0x20..0x7F (0: no glyph).
SYSTEM_ASCII = [
    7, 5, 6, 6, 6, 7, 7, 5, 6, 6, 8, 6, 5, 6, 5, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 5, 5, 6, 6, 6, 7,
    8, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 8, 7, 7, 7, 6, 7, 6, 6, 7,
    5, 7, 7, 7, 7, 7, 6, 7, 7, 7, 6, 7, 7, 8, 7, 7,
    7, 7, 6, 7, 6, 7, 7, 8, 7, 7, 7, 6, 5, 6, 7, 8,
]
SMALL_ASCII = [
    6, 4, 6, 6, 6, 6, 6, 4, 6, 6, 6, 6, 4, 6, 4, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4, 4, 5, 6, 5, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 6, 5, 5, 6,
    4, 6, 6, 6, 6, 6, 5, 6, 6, 6, 5, 5, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 4, 5, 5, 8,
]
LARGE_ASCII = [
    14, 10, 12, 12, 16, 16, 16, 10, 12, 12, 12, 12, 10, 12, 10, 14,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 10, 10, 12, 12, 12, 14,
    0, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 12, 14, 12, 12, 14,
    10, 14, 14, 14, 14, 14, 12, 14, 14, 14, 12, 14, 14, 16, 14, 14,
    14, 14, 12, 14, 12, 14, 14, 16, 14, 14, 14, 12, 10, 12, 14, 9,
]
SMALL_MISSING = {0x8A, 0x8C, 0x8D, 0x93, 0x99, 0x9C, 0xA7}
LARGE_MISSING = {0x84, 0x8A, 0x8C, 0x8D, 0x8E, 0x93, 0x94, 0x99, 0x9A, 0x9C, 0xA7}

# Cells drawn by hand (graphics/fonts/drawn_glyphs.h): the open hand, ď and ť
# with the apostrophe form of the háček, the copyright sign, and signs too
# wide for their cell.
HAND_DRAWN = {
    "SYSTEM": {0x7F},
    "SMALL": {0x25, 0x5E, 0x7E, 0x7F, 0x83, 0x9F},
    "LARGE": {0x81, 0x83, 0x9F},
}


def char_of(code, font):
    """The character a cell shows."""
    if code == 0x7F:
        return "©" if font != "LARGE" else "I"   # LARGE: a narrow serif I
    if code < 0x80:
        return chr(code)
    if code == 0xE1:
        return "ß"
    return KAMENICKY[code - 0x80]


def cells(font):
    """(code, width, height) of the letter cells of a font."""
    if font == "SYSTEM":
        table, czech, missing, height = SYSTEM_ASCII, None, set(), 12
    elif font == "SMALL":
        table, czech, missing, height = SMALL_ASCII, 6, SMALL_MISSING, 12
    else:
        table, czech, missing, height = LARGE_ASCII, 14, LARGE_MISSING, 24
    out = []
    for code in range(0x21, 0x80):
        if table[code - 0x20]:
            out.append((code, table[code - 0x20], height))
    if czech:
        wide = {0x83: 8, 0x9F: 7} if font == "SMALL" else {0x83: 16, 0x9F: 16, 0xA9: 12}
        for code in range(0x80, 0xAA):
            if code not in missing:
                out.append((code, wide.get(code, czech), height))
    if font == "SMALL":
        out.append((0xE1, 6, 12))
    return [c for c in out if c[0] not in HAND_DRAWN[font]]


# LARGE's medium forms: code, character, width.
MEDIUM = [(0xAA, "×", 14), (0xAD, "-", 11), (0xAE, ".", 9)] + \
         [(0xB0 + d, str(d), 11) for d in range(10)] + \
         [(0xBC, "<", 14), (0xBD, "=", 14), (0xBE, ">", 14),
          (0xC1, "A", 11), (0xCD, "-", 11), (0xD6, "V", 11), (0xD8, "X", 11), (0xDA, "Z", 11)]
MEDIUM_FIRST_ROW = 2
MEDIUM_ROWS = 14


def ink_columns(rows):
    cols = [k for k in range(len(rows[0])) if any(r[k] == "#" for r in rows)]
    return (cols[0], cols[-1]) if cols else None


def fit(rows, width, what):
    """The strike's cell rows placed into a cell `width` wide (see the top)."""
    ink = ink_columns(rows)
    if ink is None:
        raise SystemExit("%s has no pixels" % what)
    left, right = ink
    room = width - 1   # the last column is the gap to the next letter
    if right - left + 1 > room:
        raise SystemExit("%s is %d pixels wide, its cell leaves %d" % (what, right - left + 1, room))
    if right < room and width <= len(rows[0]) + 1:
        shift = 0
    else:
        shift = (room - (right - left + 1)) // 2 - left
    out = []
    for r in rows:
        row = ["."] * width
        for k, ch in enumerate(r):
            if ch == "#":
                row[k + shift] = "#"
        out.append("".join(row))
    return out


def c_char(ch):
    return "backslash" if ch == "\\" else ch


def emit(name, glyphs, out):
    out.append("inline constexpr Glyph %s[] = {" % name)
    for code, ch, rows in glyphs:
        out.append("    {0x%02X, {\"%s\",  // %s" % (code, rows[0], c_char(ch)))
        for r in rows[1:-1]:
            out.append("           \"%s\"," % r)
        out.append("           \"%s\"}}," % rows[-1])
    out.append("};")
    out.append("")


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: fontgen.py FONT_DIR > text_glyphs.h")
    folder = sys.argv[1]
    strike12 = pcf.Font(os.path.join(folder, "ter-u12n_unicode.pcf.gz"))
    strike24 = pcf.Font(os.path.join(folder, "ter-u24b_unicode.pcf.gz"))
    strike20 = pcf.Font(os.path.join(folder, "ter-u20b_unicode.pcf.gz"))
    out = [
        "// python3 tools/fontgen/fontgen.py /usr/share/fonts/X11/misc"
        " > src/graphics/fonts/text_glyphs.h",
        "//",
        "// Generated; do not edit. Letter glyphs of SYSTEM, SMALL and LARGE, derived",
        "// from Terminus Font, Copyright (c) 2010-2014 Dimitar Toshkov Zhekov, under",
        "// the SIL Open Font License 1.1 (OFL.txt beside this file).",
        "#pragma once",
        "#include \"graphics/fonts/art.h\"",
        "",
        "namespace fontart {",
        "",
    ]
    for font, name, strike in (("SYSTEM", "kSystemLetters", strike12),
                               ("SMALL", "kSmallLetters", strike12),
                               ("LARGE", "kLargeLetters", strike24)):
        glyphs = []
        for code, width, height in cells(font):
            ch = char_of(code, font)
            rows = strike.cell(ord(ch))
            if len(rows) != height:
                raise SystemExit("%s: strike has %d rows" % (font, len(rows)))
            glyphs.append((code, ch, fit(rows, width, "%s 0x%02X" % (font, code))))
        emit(name, glyphs, out)
    glyphs = []
    for code, ch, width in MEDIUM:
        rows = strike20.cell(ord(ch))[MEDIUM_FIRST_ROW:MEDIUM_FIRST_ROW + MEDIUM_ROWS]
        glyphs.append((code, ch, fit(rows, width, "LARGE medium 0x%02X" % code)))
    emit("kLargeMediumForms", glyphs, out)
    out.append("}  // namespace fontart")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
