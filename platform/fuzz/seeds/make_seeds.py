#!/usr/bin/env python3
# Remakes the fuzz seeds that are not copies of test fixtures: a packed DIB as a bitmap resource
# holds it, and small resource bundles in the layer's format (the fuzz target sets the size and
# checksum fields itself, but the seeds carry right ones so they also load as they are).
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "..", "tests", "draw", "fixtures")


def bundle(items):
    items = sorted(items)
    header, entry = 24, 16
    offset = header + entry * len(items)
    table, body, offsets = b"", b"", []
    for kind, number, data in items:
        offset = (offset + 3) & ~3
        offsets.append(offset)
        offset += len(data)
    out = bytearray(offset)
    out[0:4] = b"NVRB"
    struct.pack_into("<HHII", out, 4, 1, header, len(items), offset)
    for i, (kind, number, data) in enumerate(items):
        struct.pack_into("<HHII I", out, header + entry * i, kind, 0, number, offsets[i], len(data))
        out[offsets[i]:offsets[i] + len(data)] = data
    struct.pack_into("<I", out, 16, zlib.crc32(bytes(out)) & 0xFFFFFFFF)
    return bytes(out)


def text(s):
    return s.encode("utf-16-le") + b"\0\0"


with open(os.path.join(fixtures, "rgb24.bmp"), "rb") as f:
    dib = f.read()[14:]
with open(os.path.join(fixtures, "rgba.png"), "rb") as f:
    png = f.read()
with open(os.path.join(fixtures, "top_left.tga"), "rb") as f:
    tga = f.read()

with open(os.path.join(here, "image", "rgb24.dib"), "wb") as f:
    f.write(dib)
seeds = {
    "strings.dll": [(6, 1, text("Sunny")), (6, 2, text("Partly cloudy")), (6, 300, text("km/h"))],
    "images.dll": [(2, 101, dib), (10, 102, png), (10, 103, tga)],
    "mixed.dll": [(2, 7, dib), (6, 7, text("x")), (10, 65535, b"")],
    "empty.dll": [],
}
for name, items in seeds.items():
    with open(os.path.join(here, "bundle", name), "wb") as f:
        f.write(bundle(items))
