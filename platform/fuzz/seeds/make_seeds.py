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

# Small pictures of the kinds the image library meets in map downloads and icon folders, made
# with Pillow (python3-pil): TGA of types 2 and 10 in both origins, an animation of two frames,
# a grey PNG and a one-bit BMP.
from PIL import Image  # noqa: E402

small = Image.new("RGBA", (8, 6))
small.putdata([(x * 30, y * 40, (x + y) * 15, 255 - x * 20) for y in range(6) for x in range(8)])
small.save(os.path.join(here, "image", "rle_top.tga"), compression="tga_rle", orientation=1)
small.convert("RGB").save(os.path.join(here, "image", "plain_bottom.tga"), orientation=-1)
frames = [Image.new("P", (8, 6), i) for i in range(2)]
for i, fr in enumerate(frames):
    fr.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0])
    fr.putpixel((i, i), 2)
frames[0].save(os.path.join(here, "image", "two_frames.gif"), save_all=True,
               append_images=frames[1:], disposal=2, duration=50, loop=0)
small.convert("L").save(os.path.join(here, "image", "grey.png"))
small.convert("1").save(os.path.join(here, "image", "mono.bmp"))
