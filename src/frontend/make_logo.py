#!/usr/bin/env python3
"""Draws the header logo, assets/logo.png: a blue rounded badge with a white
letter K and a pulse line, anti-aliased by 4x4 supersampling. Run by hand when
the logo changes; the PNG is committed so builds need nothing extra."""
import math
import pathlib
import struct
import zlib

W, H, S = 200, 64, 4
BLUE, WHITE = (0, 86, 179), (255, 255, 255)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def in_badge(x, y, r=14):
    cx = min(max(x, r), W - r)
    cy = min(max(y, r), H - r)
    return math.hypot(x - cx, y - cy) <= r


STROKES = [((18, 12), (18, 52)), ((18, 34), (42, 12)), ((26, 27), (44, 52))]  # K
PULSE = [(60, 34), (84, 34), (96, 14), (112, 52), (126, 24), (136, 34), (186, 34)]
STROKES += list(zip(PULSE, PULSE[1:]))


def sample(x, y):
    if not in_badge(x, y):
        return None
    width = 3.5 if x < 50 else 2.2
    if any(seg_dist(x, y, *a, *b) <= width for a, b in STROKES):
        return WHITE
    return BLUE


rows = []
for j in range(H):
    row = bytearray([0])
    for i in range(W):
        acc = [0, 0, 0, 0]
        for sj in range(S):
            for si in range(S):
                c = sample(i + (si + 0.5) / S, j + (sj + 0.5) / S)
                if c:
                    acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
        n = acc[3]
        row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (S * S)] if n else [0, 0, 0, 0])
    rows.append(bytes(row))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
pathlib.Path(__file__).with_name("assets").joinpath("logo.png").write_bytes(png)
