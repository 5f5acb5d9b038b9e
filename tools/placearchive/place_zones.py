#!/usr/bin/env python3
"""Completes the place lists of the place archive (data/places/entries) where their source falls
short, so that every place has a position and a time zone of the device's table:

- a place the source puts at 0,0 (it has no position there: nothing but sea lies at 0,0) takes
  its position from known_positions.txt beside this script, or is left out of the lists;
- a place whose zone is not in the device's table takes the zone (index and standard offset) of
  the nearest place of its country that has one, else of the nearest place anywhere: the zone of
  its position, by the device's own zones.

make_place_lists.py applies this when it renews the lists; run it alone to complete the lists as
they stand:

    tools/placearchive/place_zones.py data/places/entries
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def load_known_positions():
    """(country name of the lists, place name) -> (latitude, West-positive longitude)."""
    known = {}
    with open(os.path.join(HERE, "known_positions.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            country, name, latitude, longitude_east = line.split("|")
            known[(country, name)] = (float(latitude), -float(longitude_east))
    return known


def distance_km(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dl = math.radians(lon2 - lon1)
    c = math.sin(p1) * math.sin(p2) + math.cos(p1) * math.cos(p2) * math.cos(dl)
    return 6371.0 * math.acos(max(-1.0, min(1.0, c)))


def complete(places_by_country, known):
    """places_by_country: country -> list of dicts with name, code, lon (West-positive), lat,
    offset, elevation, zone. Changed in place; places without a position are removed. Returns
    the (country, place) pairs whose position was filled in."""
    filled = []
    for country, places in places_by_country.items():
        kept = []
        for p in places:
            if p["lat"] == 0.0 and p["lon"] == 0.0:
                position = known.get((country, p["name"]))
                if not position:
                    continue
                p["lat"], p["lon"] = position
                filled.append((country, p))
            kept.append(p)
        places[:] = kept
    zoned = [p for places in places_by_country.values() for p in places if p["zone"] >= 0]
    for country, places in places_by_country.items():
        own = [p for p in places if p["zone"] >= 0]
        for p in places:
            if p["zone"] >= 0:
                continue
            for candidates in (own, zoned):
                if candidates:
                    near = min(candidates, key=lambda q: distance_km(p["lat"], p["lon"], q["lat"], q["lon"]))
                    p["zone"], p["offset"] = near["zone"], near["offset"]
                    break
    return filled


def read_entries(folder):
    places = {}
    for file in sorted(os.listdir(folder)):
        if file == "CountryPositions.txt" or not file.endswith(".txt"):
            continue
        rows = []
        with open(os.path.join(folder, file), encoding="cp1252", newline="") as f:
            for line in f.read().split("\r\n"):
                if not line:
                    continue
                name, rest = line.split(", ", 1)
                code, lon, lat, offset, elevation, zone = rest.split(",")
                rows.append({"name": name, "code": code, "lon": float(lon), "lat": float(lat),
                             "offset": float(offset), "elevation": int(elevation), "zone": int(zone)})
        places[file[:-4]] = rows
    return places


def place_line(p):
    return "%s, %s,%.4f,%.4f,%.2f,%d,%d" % (p["name"], p["code"], p["lon"], p["lat"], p["offset"],
                                            p["elevation"], p["zone"])


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1252"))


def complete_folder(folder):
    places = read_entries(folder)
    filled = complete(places, load_known_positions())
    for country, rows in places.items():
        write_lines(os.path.join(folder, country + ".txt"), [place_line(p) for p in rows])
    # A country position at 0,0 came from a place without a position: it goes.
    positions = os.path.join(folder, "CountryPositions.txt")
    with open(positions, encoding="cp1252", newline="") as f:
        lines = [l for l in f.read().split("\r\n") if l and ",0.0000,0.0000," not in l]
    iso2 = {l.split(",")[0]: l.split(",")[1] for l in lines}
    for country, p in filled:
        line = "%s,%s,0,%.4f,%.4f,0,0,0" % (country, iso2.get(country, ""), p["lon"], p["lat"])
        if line not in lines:
            lines.append(line)
    write_lines(positions, lines)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: place_zones.py ENTRIES-FOLDER")
    complete_folder(sys.argv[1])


if __name__ == "__main__":
    main()
