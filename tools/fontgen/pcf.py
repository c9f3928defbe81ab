"""A reader of PCF bitmap fonts (the X11 format), enough for Terminus."""
import gzip
import struct

PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_COMPRESSED_METRICS = 0x100


class Glyph:
    def __init__(self, left, right, width, ascent, descent, rows):
        self.left, self.right, self.advance = left, right, width
        self.ascent, self.descent = ascent, descent
        self.rows = rows   # strings of '#'/'.', right - left long, ascent + descent of them


class Font:
    def __init__(self, path):
        data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
        if data[:4] != b"\x01fcp":
            raise ValueError(path + " is not a PCF font")
        (count,) = struct.unpack_from("<I", data, 4)
        tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
            tables[kind] = (fmt, offset)
        self._data = data
        metrics = self._metrics(*tables[PCF_METRICS])
        bitmaps = self._bitmaps(*tables[PCF_BITMAPS], metrics)
        self.glyphs = {}
        for code, index in self._encodings(*tables[PCF_BDF_ENCODINGS]).items():
            m = metrics[index]
            self.glyphs[code] = Glyph(m[0], m[1], m[2], m[3], m[4], bitmaps[index])
        fmt, offset = tables[PCF_BDF_ACCELERATORS]
        e = ">" if fmt & 4 else "<"
        self.ascent, self.descent = struct.unpack_from(e + "ii", data, offset + 12)

    def _endian(self, fmt):
        return ">" if fmt & 4 else "<"

    def _metrics(self, fmt, offset):
        data, e = self._data, self._endian(fmt)
        out = []
        if fmt & PCF_COMPRESSED_METRICS:
            (n,) = struct.unpack_from(e + "H", data, offset + 4)
            for i in range(n):
                b = data[offset + 6 + 5 * i: offset + 11 + 5 * i]
                out.append(tuple(v - 0x80 for v in b))
        else:
            (n,) = struct.unpack_from(e + "I", data, offset + 4)
            for i in range(n):
                out.append(struct.unpack_from(e + "hhhhh", data, offset + 8 + 12 * i))
        return out

    def _bitmaps(self, fmt, offset, metrics):
        data, e = self._data, self._endian(fmt)
        (n,) = struct.unpack_from(e + "I", data, offset + 4)
        offsets = struct.unpack_from(e + "%dI" % n, data, offset + 8)
        base = offset + 8 + 4 * n + 16
        pad = 1 << (fmt & 3)
        msb_bits = bool(fmt & 8)
        out = []
        for i, (left, right, _, ascent, descent) in enumerate(metrics):
            w, h = right - left, ascent + descent
            stride = ((w + 7) // 8 + pad - 1) // pad * pad
            rows = []
            for r in range(h):
                row = data[base + offsets[i] + r * stride: base + offsets[i] + (r + 1) * stride]
                bits = ""
                for k in range(w):
                    byte = row[k // 8]
                    bit = (byte >> (7 - k % 8)) & 1 if msb_bits else (byte >> (k % 8)) & 1
                    bits += "#" if bit else "."
                rows.append(bits)
            out.append(rows)
        return out

    def _encodings(self, fmt, offset):
        data, e = self._data, self._endian(fmt)
        c2min, c2max, r1min, r1max, default = struct.unpack_from(e + "HHHHH", data, offset + 4)
        cols = c2max - c2min + 1
        n = cols * (r1max - r1min + 1)
        idx = struct.unpack_from(e + "%dH" % n, data, offset + 14)
        out = {}
        for i, g in enumerate(idx):
            if g != 0xFFFF:
                out[(r1min + i // cols) << 8 | (c2min + i % cols)] = g
        return out

    def cell(self, code):
        """The glyph as full cell rows: advance wide, ascent + descent high."""
        g = self.glyphs[code]
        rows = []
        for y in range(self.ascent, -self.descent, -1):   # y of the pixel's top, baseline 0
            row = ""
            for x in range(g.advance):
                gy = g.ascent - y
                gx = x - g.left
                on = 0 <= gy < len(g.rows) and 0 <= gx < g.right - g.left and g.rows[gy][gx] == "#"
                row += "#" if on else "."
            rows.append(row)
        return rows
