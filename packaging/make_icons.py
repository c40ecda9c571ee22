#!/usr/bin/env python3
"""Draws the application icon: the page logo's badge (a blue rounded square
with a white letter K) as icons/kavrilo.svg and as PNGs of the sizes desktops
look up, icons/<N>x<N>/kavrilo.png, anti-aliased by 4x4 supersampling. Run by
hand when the logo changes; the files are committed so builds need nothing
extra."""
import math
import pathlib
import struct
import zlib

UNITS, RADIUS, HALF_WIDTH = 64, 14, 3.5
BLUE, WHITE = (0, 86, 179), (255, 255, 255)
K = [((18, 12), (18, 52)), ((18, 34), (42, 12)), ((26, 27), (44, 52))]
SIZES, S = (48, 64, 128, 256), 4
ICONS = pathlib.Path(__file__).with_name("icons")


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def in_badge(x, y):
    cx = min(max(x, RADIUS), UNITS - RADIUS)
    cy = min(max(y, RADIUS), UNITS - RADIUS)
    return math.hypot(x - cx, y - cy) <= RADIUS


def sample(x, y):
    if not in_badge(x, y):
        return None
    if any(seg_dist(x, y, *a, *b) <= HALF_WIDTH for a, b in K):
        return WHITE
    return BLUE


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(size):
    scale = UNITS / size
    rows = []
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(S):
                for si in range(S):
                    c = sample((i + (si + 0.5) / S) * scale, (j + (sj + 0.5) / S) * scale)
                    if c:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            n = acc[3]
            row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (S * S)] if n else [0, 0, 0, 0])
        rows.append(bytes(row))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    return data + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")


def svg():
    path = "".join(f"M{a[0]} {a[1]}L{b[0]} {b[1]}" for a, b in K)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{UNITS}" height="{UNITS}" '
            f'viewBox="0 0 {UNITS} {UNITS}">\n'
            f'  <rect width="{UNITS}" height="{UNITS}" rx="{RADIUS}" fill="#{"%02x%02x%02x" % BLUE}"/>\n'
            f'  <path d="{path}" fill="none" stroke="#fff" stroke-width="{2 * HALF_WIDTH}" '
            f'stroke-linecap="round"/>\n</svg>\n')


ICONS.mkdir(exist_ok=True)
(ICONS / "kavrilo.svg").write_text(svg())
for size in SIZES:
    folder = ICONS / f"{size}x{size}"
    folder.mkdir(exist_ok=True)
    (folder / "kavrilo.png").write_bytes(png(size))
