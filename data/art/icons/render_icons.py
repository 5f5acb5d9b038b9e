#!/usr/bin/env python3
"""Renders the default icon set at build time.

    render_icons.py --icons svg --art ../svg --out BUILD/data/bmp --rsvg rsvg-convert --stamp FILE

Writes, under the output folder (the installation's icon folder, "bmp"):
  default/      the icons every set falls back to: weather icons at 32 pixels and as "_vga" at
                64, moon icons m0 ... m11, the compass and the three wind arrows (32 and 64), the
                console's tab pictures as green-keyed bitmaps and the update-status icons (16
                and 32);
  iconsNN/      one registered set per pixel size (16, 32, 64, 96, 128, 192): weather and moon
                icons at that size, and the compass (32 and 64) that the wind arrow is drawn on;
  .iconsets     the sets to register: name, folder below "bmp", pixel size and image type, one
                a line (a dot file, so it is read by the installer and not installed itself).
"""
import argparse
import concurrent.futures
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import render  # noqa: E402  (the graphics library's renderer: rsvg-convert and the BMP writer)

# name, folder, pixel size; the names are those the suite falls back to per size and screen.
SETS = [("Tiny", "icons16", 16), ("Default", "icons32", 32), ("VGA", "icons64", 64),
        ("Large", "icons96", 96), ("VGA Large", "icons128", 128), ("VGA Largest", "icons192", 192)]
PNG_TYPE = 3
TABS = {"Forecast_tab": "forecast", "Forecasts_tab": "forecasts", "METAR_tab": "metar",
        "Summary_tab": "skin_view", "earthquakes_tab": "earthquakes", "mapgrid_tab": "mapgrid",
        "maps_tab": "maps"}
STATUS = {"settings_updating": "refresh", "settings_outdated": "outdated",
          "settings_updated": "updated"}
TAB_KEY = (0, 255, 0)
TAB_MATTE = (255, 255, 255)


def jobs(icons, art):
    weather = sorted(n[:-4] for n in os.listdir(icons) if n.endswith(".svg"))
    todo = []  # (svg, folder, file name, size, kind)
    for _, folder, size in SETS:
        for name in weather:
            todo.append((os.path.join(icons, name + ".svg"), folder, name + ".PNG", size, "png"))
        todo.append((os.path.join(art, "compass.svg"), folder, "compass.PNG", 32, "png"))
        todo.append((os.path.join(art, "compass.svg"), folder, "compass_vga.PNG", 64, "png"))
    for name in weather:
        todo.append((os.path.join(icons, name + ".svg"), "default", name + ".PNG", 32, "png"))
        if not name.startswith("m"):
            todo.append((os.path.join(icons, name + ".svg"), "default", name + "_vga.PNG", 64, "png"))
    pictures = {"compass": "compass", "wind_arrow_1": "wind_arrow_1",
                "wind_arrow_2": "wind_arrow_2", "wind_arrow_3": "wind_arrow_3"}
    for name, source in pictures.items():
        svg = os.path.join(art, source + ".svg")
        todo.append((svg, "default", name + ".PNG", 32, "png"))
        todo.append((svg, "default", name + "_vga.PNG", 64, "png"))
    for name, source in STATUS.items():
        svg = os.path.join(art, source + ".svg")
        todo.append((svg, "default", name + ".PNG", 16, "png"))
        todo.append((svg, "default", name + "_vga.PNG", 32, "png"))
    for name, source in TABS.items():
        svg = os.path.join(art, source + ".svg")
        todo.append((svg, "default", name + ".BMP", 16, "bmp"))
        todo.append((svg, "default", name + "_vga.BMP", 32, "bmp"))
    return todo


def render_one(job, rsvg):
    svg, _, name, size, kind = job
    if not os.path.isfile(svg):
        raise render.ArtError(f"no source {svg}")
    data = render.render_svg(rsvg, svg, size, size, name)
    if kind == "png":
        return data
    w, h, rows = render.decode_png(data, name)
    return render.encode_bmp(render.to_bitmap_pixels(rows, w, h, TAB_KEY, TAB_MATTE), w, h)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--icons", required=True)
    ap.add_argument("--art", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--rsvg", default="rsvg-convert")
    ap.add_argument("--stamp", required=True)
    args = ap.parse_args(argv)
    try:
        todo = jobs(args.icons, args.art)
        # Three at a time: the build shares the machine.
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            done = list(pool.map(lambda j: render_one(j, args.rsvg), todo))
        for (_, folder, name, _, _), data in zip(todo, done):
            os.makedirs(os.path.join(args.out, folder), exist_ok=True)
            render.write_if_changed(os.path.join(args.out, folder, name), data)
        lines = "".join(f"{name}\t{folder}\t{size}\t{PNG_TYPE}\n" for name, folder, size in SETS)
        render.write_if_changed(os.path.join(args.out, ".iconsets"), lines.encode("utf-8"))
        with open(args.stamp, "w", encoding="utf-8") as f:
            f.write(f"{len(todo)} pictures\n")
    except (render.ArtError, OSError) as e:
        print(f"render_icons.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
