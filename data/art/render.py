#!/usr/bin/env python3
"""Renders the artwork of the graphics resource libraries at build time.

    render.py --manifest art.txt --svg-dir svg --out DIR --rsvg rsvg-convert

Every line of the manifest names one picture (see art.txt for the format). Each picture is
rendered from its SVG source with rsvg-convert twice: at its size for 96-DPI screens into
DIR/qvga and at twice that size for high-resolution screens into DIR/vga. PNG pictures keep
their alpha channel; bitmaps become 24-bit .bmp files, either opaque or with every pixel that is
mostly transparent turned into the key colour the suite draws them with. The image lists that
nvbundle reads are written as DIR/qvga/images.txt and DIR/vga/images.txt.

Only the Python standard library is used (the PNG that rsvg-convert writes is decoded here).
"""
import argparse
import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile
import zlib

RESOLUTIONS = (("qvga", 1), ("vga", 2))


class ArtError(Exception):
    pass


def parse_colour(text, where):
    if len(text) != 6:
        raise ArtError(f"{where}: colour {text!r} is not RRGGBB")
    try:
        return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16))
    except ValueError:
        raise ArtError(f"{where}: colour {text!r} is not RRGGBB") from None


def read_manifest(path):
    items = []
    seen = set()
    with open(path, encoding="utf-8") as f:
        for n, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            where = f"{path}:{n}"
            fields = line.split()
            if len(fields) < 5:
                raise ArtError(f"{where}: expected NUMBER KIND WIDTH HEIGHT SOURCES [options]")
            number, kind, width, height, sources = fields[:5]
            if kind not in ("png", "bitmap"):
                raise ArtError(f"{where}: kind must be png or bitmap")
            if not (number.isdigit() and width.isdigit() and height.isdigit()):
                raise ArtError(f"{where}: number, width and height must be whole numbers")
            if (number, kind) in seen:
                raise ArtError(f"{where}: {kind} {number} appears twice")
            seen.add((number, kind))
            options = {}
            for opt in fields[5:]:
                key, _, value = opt.partition("=")
                if key not in ("key", "matte") or not value:
                    raise ArtError(f"{where}: unknown option {opt!r}")
                options[key] = parse_colour(value, where)
            if kind == "bitmap" and "matte" not in options:
                raise ArtError(f"{where}: a bitmap needs matte=RRGGBB")
            if kind == "png" and options:
                raise ArtError(f"{where}: a png takes no options")
            items.append({
                "number": int(number),
                "kind": kind,
                "width": int(width),
                "height": int(height),
                "sources": sources.split("+"),
                "key": options.get("key"),
                "matte": options.get("matte"),
                "where": where,
            })
    return items


def png_size(data, where):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ArtError(f"{where}: rsvg-convert did not write a PNG")
    return struct.unpack(">II", data[16:24])


def decode_png(data, where):
    """Decodes an 8-bit, non-interlaced RGB or RGBA PNG into (width, height, rows of RGBA)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ArtError(f"{where}: rsvg-convert did not write a PNG")
    pos = 8
    header = None
    idat = bytearray()
    while pos + 8 <= len(data):
        length, ctype = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if ctype == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif ctype == b"IDAT":
            idat += body
        elif ctype == b"IEND":
            break
    if header is None:
        raise ArtError(f"{where}: PNG without a header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ArtError(f"{where}: unexpected PNG layout (depth {depth}, colour type {colour})")
    bpp = 4 if colour == 6 else 3
    raw = zlib.decompress(bytes(idat))
    stride = width * bpp
    rows = []
    prev = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        ftype = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 0xFF
            elif ftype == 2:
                line[i] = (line[i] + b) & 0xFF
            elif ftype == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
            elif ftype != 0:
                raise ArtError(f"{where}: unknown PNG filter {ftype}")
        prev = line
        if bpp == 3:
            rgba = bytearray()
            for x in range(width):
                rgba += line[3 * x:3 * x + 3] + b"\xff"
            rows.append(rgba)
        else:
            rows.append(line)
    return width, height, rows


def render_svg(rsvg, svg, width, height, where):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.png")
        cmd = [rsvg, "-w", str(width), "-h", str(height), "-f", "png", "-o", out, svg]
        result = subprocess.run(cmd, capture_output=True, text=True)
        if result.returncode != 0:
            raise ArtError(f"{where}: rsvg-convert failed on {svg}: {result.stderr.strip()}")
        with open(out, "rb") as f:
            return f.read()


def to_bitmap_pixels(rows, width, height, key, matte):
    """Flattens RGBA rows over the matte colour; with a key, mostly transparent pixels become the
    key and no drawn pixel is left equal to it (it would vanish when drawn)."""
    out = []
    for y in range(height):
        row = rows[y]
        line = []
        for x in range(width):
            r, g, b, a = row[4 * x:4 * x + 4]
            if key is not None and a < 128:
                line.append(key)
                continue
            px = tuple((c * a + m * (255 - a) + 127) // 255 for c, m in zip((r, g, b), matte))
            if key is not None and px == key:
                px = (px[0] ^ 1, px[1], px[2])
            line.append(px)
        out.append(line)
    return out


def encode_bmp(pixels, width, height):
    row_size = (width * 3 + 3) & ~3
    image = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for r, g, b in pixels[y]:
            line += bytes((b, g, r))
        line += b"\0" * (row_size - len(line))
        image += line
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image), 3780, 3780, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(image), 0, 0, 14 + len(info))
    return header + info + image


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def render_item(item, scale, svg_dir, rsvg):
    n = len(item["sources"])
    width, height = item["width"] * scale, item["height"] * scale
    if item["width"] % n:
        raise ArtError(f"{item['where']}: width {item['width']} does not split into {n} pictures")
    cell = width // n
    where = item["where"]
    parts = []
    for src in item["sources"]:
        svg = os.path.join(svg_dir, src)
        if not os.path.isfile(svg):
            raise ArtError(f"{where}: no source {svg}")
        parts.append(render_svg(rsvg, svg, cell, height, where))
    if item["kind"] == "png":
        if n != 1:
            raise ArtError(f"{where}: a png has one source")
        w, h = png_size(parts[0], where)
        if (w, h) != (width, height):
            raise ArtError(f"{where}: rendered {w}x{h}, expected {width}x{height}")
        return parts[0]
    rows = [bytearray() for _ in range(height)]
    for part in parts:
        w, h, prows = decode_png(part, where)
        if (w, h) != (cell, height):
            raise ArtError(f"{where}: rendered {w}x{h}, expected {cell}x{height}")
        for y in range(height):
            rows[y] += prows[y]
    pixels = to_bitmap_pixels(rows, width, height, item["key"], item["matte"])
    return encode_bmp(pixels, width, height)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--svg-dir", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--rsvg", default="rsvg-convert")
    args = ap.parse_args(argv)
    try:
        items = read_manifest(args.manifest)
        jobs = [(item, folder, scale) for folder, scale in RESOLUTIONS for item in items]
        # rsvg-convert starts once per picture and resolution; run those side by side.
        workers = max(1, min(8, os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            done = list(pool.map(lambda j: render_item(j[0], j[2], args.svg_dir, args.rsvg), jobs))
        for folder, _ in RESOLUTIONS:
            os.makedirs(os.path.join(args.out, folder), exist_ok=True)
        lists = {folder: ["# Written by render.py from art.txt; do not edit.\n"]
                 for folder, _ in RESOLUTIONS}
        for (item, folder, _), data in zip(jobs, done):
            name = f"{item['number']}.{'png' if item['kind'] == 'png' else 'bmp'}"
            write_if_changed(os.path.join(args.out, folder, name), data)
            lists[folder].append(f"{item['number']}\t{item['kind']}\t{name}\n")
        for folder, lines in lists.items():
            # Written every time, so that the build sees the lists newer than their sources.
            with open(os.path.join(args.out, folder, "images.txt"), "w", encoding="utf-8") as f:
                f.write("".join(lines))
    except (ArtError, OSError) as e:
        print(f"render.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
