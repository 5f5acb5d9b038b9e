#!/usr/bin/python3
"""Writes the reference tables of the sun and moon tests from an independent ephemeris.

    make_sun_reference.py > ../fixtures/sun_reference.csv
    make_sun_reference.py --moon > ../fixtures/moon_reference.csv

Needs PyEphem (Debian package python3-ephem); the tests read the committed tables and never run
this script. Places are latitude North-positive and longitude West-positive, as the suite stores
them; dates are the place's own dates. For each event the table holds the UTC time the ephemeris
gives for the sun's centre at the event's altitude (refraction and the sun's radius are in the
sunrise altitude of -0.833 degrees, as in the suite's formula) or "none", how many minutes the
event moves per degree of altitude there, and by how many degrees the sun clears or misses that
altitude on the day (a small margin means the event only just happens or only just fails to).
"""
import math
import sys

import ephem

# (name, latitude N, longitude W)
PLACES = [
    ("Quito", -0.18, 78.47), ("Equator 0E", 0.0, 0.0), ("Singapore", 1.35, -103.82),
    ("Nairobi", -1.29, -36.82), ("London", 51.48, 0.0), ("New York", 40.71, 74.01),
    ("Sydney", -33.87, -151.21), ("Cape Town", -33.92, -18.42), ("Buenos Aires", -34.60, 58.38),
    ("Tokyo", 35.68, -139.69), ("Honolulu", 21.31, 157.86), ("Auckland", -36.85, -174.76),
    ("Anchorage", 61.22, 149.90), ("Helsinki", 60.17, -24.94), ("Reykjavik", 64.15, 21.94),
    ("Fairbanks", 64.84, 147.72), ("Rovaniemi", 66.50, -25.73), ("Kiruna", 67.86, -20.23),
    ("Tromso", 69.65, -18.96), ("Murmansk", 68.97, -33.08), ("Ushuaia", -54.80, 68.30),
    ("Base at -62", -62.20, 58.96), ("Base at -65", -65.25, 64.27), ("Base at -68", -67.57, 68.13),
    ("Base at -70", -69.00, -39.58), ("Nuuk", 64.18, 51.72), ("Tiksi", 71.64, -128.87),
    ("Apia", -13.83, 171.76), ("Kiritimati", 1.87, 157.43), ("Chatham", -43.95, 176.55),
]
DATES = ["2024-03-20", "2024-06-21", "2024-09-22", "2024-12-21", "2024-02-29", "2023-11-05"]
# kind, zenith altitude in degrees
KINDS = [("official", -0.833), ("civil", -6.0), ("nautical", -12.0), ("astro", -18.0)]


def observer(lat, lon_west, when, altitude):
    o = ephem.Observer()
    o.lat = str(lat)
    o.lon = str(-lon_west)
    o.elevation = 0
    o.pressure = 0
    o.horizon = str(altitude)
    o.date = when
    return o


def local_noon(date, lon_west):
    y, m, d = (int(x) for x in date.split("-"))
    return ephem.Date((y, m, d, 12, 0, 0)) + lon_west / 360.0


def event(lat, lon_west, noon, altitude, rising):
    o = observer(lat, lon_west, noon, altitude)
    sun = ephem.Sun()
    try:
        t = o.previous_rising(sun, use_center=True) if rising else o.next_setting(sun, use_center=True)
    except (ephem.AlwaysUpError, ephem.NeverUpError):
        return None
    return t if abs(t - noon) < 0.5 else None


def sun_altitude(lat, lon_west, when):
    o = observer(lat, lon_west, when, 0)
    s = ephem.Sun(o)
    return math.degrees(s.alt)


def stamp(t):
    if t is None:
        return "none"
    y, m, d, hh, mm, ss = ephem.Date(t + 0.5 / 86400).tuple()
    return "%04d-%02d-%02dT%02d:%02d:%02dZ" % (y, m, d, hh, mm, int(ss))


def sun_rows():
    print("latitude,longitude,date,kind,rising,time,minutes_per_degree,margin_degrees")
    for name, lat, lon in PLACES:
        for date in DATES:
            noon = local_noon(date, lon)
            high = max(sun_altitude(lat, lon, noon + k / 96.0) for k in range(-8, 9))
            low = min(sun_altitude(lat, lon, noon + 0.5 + k / 96.0) for k in range(-8, 9))
            for kind, alt in KINDS:
                margin = min(abs(high - alt), abs(low - alt))
                for rising in (True, False):
                    t = event(lat, lon, noon, alt, rising)
                    slope = 0.0
                    if t is not None:
                        a = event(lat, lon, noon, alt + 0.5, rising)
                        b = event(lat, lon, noon, alt - 0.5, rising)
                        if a is not None and b is not None:
                            slope = abs(a - b) * 1440.0
                        else:
                            slope = 999.0
                    print("%.2f,%.2f,%s,%s,%d,%s,%.2f,%.2f" %
                          (lat, lon, date, kind, 1 if rising else 0, stamp(t), slope, margin))
            o = observer(lat, lon, noon - 0.5, 0)
            transit = o.next_transit(ephem.Sun())
            print("%.2f,%.2f,%s,noon,0,%s,0,99" % (lat, lon, date, stamp(transit)))


def moon_rows():
    print("date,phase")
    for year in (1999, 2005, 2012, 2019, 2024, 2026):
        t = ephem.Date((year, 1, 1))
        for _ in range(4):
            for phase, finder in (("new", ephem.next_new_moon), ("full", ephem.next_full_moon)):
                m = finder(t)
                y, mo, d, _, _, _ = m.tuple()
                print("%04d-%02d-%02d,%s" % (y, mo, d, phase))
            t = ephem.next_full_moon(t) + 20
            t = ephem.Date(t)


if __name__ == "__main__":
    if "--moon" in sys.argv[1:]:
        moon_rows()
    else:
        sun_rows()
