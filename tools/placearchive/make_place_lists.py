#!/usr/bin/env python3
"""Makes the text lists of the place archive (data/places/) from two public npm packages:
city-timezones (world places with country, province, position and IANA time zone) and
countries-list (country names). Run by hand when the lists are to be renewed:

    npm pack city-timezones countries-list   # in a scratch folder, then unpack both
    tools/placearchive/make_place_lists.py CITYMAP.json COUNTRIES.json data/places

Every place gets an eight-character code in the scheme of the suite's default locations: the
country's two-letter code of that scheme, the US state (else XX), and a number unique under that
prefix. The codes the default locations use are pinned (pinned_codes.txt beside this script);
the others are numbered in order of falling population, skipping pinned numbers, so a renewal
keeps most codes. Elevations are not in the sources and are written as -1000 (not known). Places
the source puts at 0,0 and zones the device's table lacks are completed by place_zones.py.
"""
import json
import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from place_codes import COUNTRY_PREFIX, US_STATES, ZONE_INDEX  # noqa: E402
from place_zones import complete_folder  # noqa: E402


def ansi(text):
    """The archive's texts are Windows-1252; letters it lacks lose their accents."""
    out = []
    for ch in text:
        try:
            ch.encode("cp1252")
            out.append(ch)
        except UnicodeEncodeError:
            plain = unicodedata.normalize("NFKD", ch).encode("ascii", "ignore").decode()
            out.append(plain)
    return "".join(out).replace(",", " ").replace("\t", " ").strip()


def load_pinned():
    pinned = {}
    with open(os.path.join(HERE, "pinned_codes.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            code, iso2, name, province = line.split("|")
            pinned[(iso2, name, province)] = code
    return pinned


def zone_offset_hours(zone):
    from zoneinfo import ZoneInfo
    import datetime
    # The standard offset: the smaller of January's and July's.
    offsets = []
    for month in (1, 7):
        moment = datetime.datetime(2025, month, 15, 12, tzinfo=ZoneInfo(zone))
        offsets.append(moment.utcoffset().total_seconds() / 3600.0)
    return min(offsets)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_place_lists.py CITYMAP.json COUNTRIES.json OUTPUT-FOLDER")
    cities = json.load(open(sys.argv[1], encoding="utf-8"))
    countries = json.load(open(sys.argv[2], encoding="utf-8"))
    out_dir = sys.argv[3]
    pinned = load_pinned()

    by_country = {}
    for c in cities:
        iso2 = c.get("iso2") or ""
        if iso2 not in countries or c.get("lat") is None or c.get("lng") is None:
            continue
        by_country.setdefault(iso2, []).append(c)

    os.makedirs(os.path.join(out_dir, "entries"), exist_ok=True)
    used = {}
    for (iso2, name, province), code in pinned.items():
        used.setdefault(code[:4], set()).add(int(code[4:]))

    country_lines = []
    for iso2 in sorted(by_country, key=lambda k: ansi(countries[k]["name"]).upper()):
        places = sorted(by_country[iso2], key=lambda c: (-(c.get("pop") or 0), c["city"]))
        country = ansi(countries[iso2]["name"]).upper()
        prefix2 = COUNTRY_PREFIX.get(iso2, iso2)
        # Reference positions: the largest place of each 5-degree square the country has places
        # in, so that a large country is among the countries near each of its regions.
        cells = {}
        for p in places:
            cells.setdefault((int(p["lat"] // 5), int(p["lng"] // 5)), p)
        for p in cells.values():
            country_lines.append("%s,%s,0,%.4f,%.4f,0,0,0" % (country, iso2, -p["lng"], p["lat"]))
        lines = []
        for p in places:
            state = US_STATES.get(p.get("province") or "", "XX") if iso2 == "US" else "XX"
            prefix = prefix2 + state
            key = (iso2, p["city"], p.get("province") or "")
            code = pinned.get(key)
            if not code:
                taken = used.setdefault(prefix, set())
                number = 1
                while number in taken:
                    number += 1
                if number > 9999:
                    continue
                taken.add(number)
                code = "%s%04d" % (prefix, number)
            zone = p.get("timezone") or ""
            zone_id = ZONE_INDEX.get(zone, -1)
            try:
                offset = zone_offset_hours(zone) if zone else 0.0
            except Exception:
                offset = 0.0
            lines.append("%s, %s,%.4f,%.4f,%.2f,%d,%d" % (ansi(p["city"]), code, -p["lng"], p["lat"],
                                                        offset, -1000, zone_id))
        with open(os.path.join(out_dir, "entries", country + ".txt"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("cp1252"))
    with open(os.path.join(out_dir, "entries", "CountryPositions.txt"), "wb") as f:
        f.write(("\r\n".join(country_lines) + "\r\n").encode("cp1252"))
    # Positions the source lacks, and zones the device's table lacks (place_zones.py).
    complete_folder(os.path.join(out_dir, "entries"))


if __name__ == "__main__":
    main()
