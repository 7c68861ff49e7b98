#!/usr/bin/env python3
"""The levels dialog's histogram, modelled independently for its tests.

Usage: histogram_model.py MODE INPUT OUTPUT. Every file is little-endian int32 values.

count: n, then n pairs (pixel as 0xAARRGGBB, selection value 0..255). Output: the 4 x 256 bins
       (red, green, blue, luminance) as float32 bit patterns of the exact sum of c * a / 65025,
       then the total.
"""
import struct
import sys
from fractions import Fraction


def main():
    mode, inp, out = sys.argv[1], sys.argv[2], sys.argv[3]
    data = open(inp, "rb").read()
    values = struct.unpack("<%di" % (len(data) // 4), data)
    if mode != "count":
        raise SystemExit("unknown mode " + mode)
    n = values[0]
    sums = [[0] * 256 for _ in range(4)]
    total = 0
    for i in range(n):
        p = values[1 + 2 * i] & 0xFFFFFFFF
        c = values[2 + 2 * i]
        a = p >> 24
        r, g, b = (p >> 16) & 255, (p >> 8) & 255, p & 255
        w = c * a
        if w <= 0:
            continue
        lum = (19595 * r + 38469 * g + 7472 * b) >> 16
        sums[0][r] += w
        sums[1][g] += w
        sums[2][b] += w
        sums[3][lum] += w
        total += w
    result = []
    for k in range(4):
        for i in range(256):
            result.append(struct.unpack("<I", struct.pack("<f", float(Fraction(sums[k][i], 65025))))[0])
    result.append(struct.unpack("<I", struct.pack("<f", float(Fraction(total, 65025))))[0])
    open(out, "wb").write(struct.pack("<%dI" % len(result), *result))


main()
