"""The print preview's sampler as numpy sees it: for every preview pixel of the image rectangle
(clipped to the surface), the mean of q x q samples taken at trunc((i/q + px - left) * ax + 0.5)
modulo the source width (and likewise down), steps from the whole rectangle.

usage: print_preview.py source.raw W H out.raw SW SH q rx ry left top right bottom
source.raw: W*H 32-bit pixels 0xAARRGGBB little-endian; out.raw: SW*SH pixels, 0 outside."""
import sys
import numpy as np

a = sys.argv
src_path, w, h, out_path, sw, sh, q, rx, ry, left, top, right, bottom = (
    a[1], int(a[2]), int(a[3]), a[4], int(a[5]), int(a[6]), int(a[7]), int(a[8]), int(a[9]),
    int(a[10]), int(a[11]), int(a[12]), int(a[13]))
src = np.fromfile(src_path, dtype='<u4').reshape(h, w)
out = np.zeros((sh, sw), dtype=np.uint32)
ax = w * rx / (right - left)
ay = h * ry / (bottom - top)
x0, x1 = max(left, 0), min(right, sw)
y0, y1 = max(top, 0), min(bottom, sh)
if x0 < x1 and y0 < y1:
    px = np.arange(x0, x1)
    py = np.arange(y0, y1)
    sums = np.zeros((y1 - y0, x1 - x0, 3), dtype=np.int64)
    for j in range(q):
        sy = np.trunc((j / q + py - top) * ay + 0.5).astype(np.int64) % h
        for i in range(q):
            sx = np.trunc((i / q + px - left) * ax + 0.5).astype(np.int64) % w
            c = src[np.ix_(sy, sx)].astype(np.int64)
            sums[..., 0] += (c >> 16) & 255
            sums[..., 1] += (c >> 8) & 255
            sums[..., 2] += c & 255
    m = sums // (q * q)
    out[y0:y1, x0:x1] = (0xFF000000 | (m[..., 0] << 16) | (m[..., 1] << 8) | m[..., 2]).astype(np.uint32)
out.astype('<u4').tofile(out_path)
