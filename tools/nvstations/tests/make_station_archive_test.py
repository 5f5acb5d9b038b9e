#!/usr/bin/env python3
"""The station archive maker on small source lists of its own: the records it writes, and the
stations it moves to the airport list's position when the station list puts them in the other
hemisphere (London City half a degree west of Greenwich, Alaska at Siberia's longitude), and only
those."""
import gzip
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

# The test leaves no compiled module behind in the source tree.
sys.dont_write_bytecode = True
TOOL = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                    "make_station_archive.py")
PASSWORD = "test-password"

# The station list: positions in radians, North and East positive.
STATIONS = {
    "eglc": (51.5, -0.5),           # London City, lies at 0.055 E
    "paor": (62.967, 141.933),      # Northway, Alaska, lies at 141.929 W
    "egss": (51.883, 0.233),        # Stansted, placed right
    "egxx": (51.0, -0.01),          # a station on the meridian, the airport a kilometre east
    "kfhu": (47.633, -110.333),     # far from the airport list's, in the same hemispheres
    "fool": (0.45, 9.417),          # not in the airport list
    "yssy": (-33.95, 151.183),
}
AIRPORTS = [
    {"icao": "EGLC", "latitude": 51.505299, "longitude": 0.055278, "altitude": 19},
    {"icao": "PAOR", "latitude": 62.961, "longitude": -141.929, "altitude": 1716},
    {"icao": "EGSS", "latitude": 51.885, "longitude": 0.235, "altitude": 348},
    {"icao": "EGXX", "latitude": 51.0, "longitude": 0.005, "altitude": 0},
    {"icao": "KFHU", "latitude": 31.588, "longitude": -110.344, "altitude": 4719},
    {"icao": "YSSY", "latitude": -33.946, "longitude": 151.177, "altitude": 21},
    {"icao": "ZZZZ", "latitude": "bad", "longitude": None, "altitude": True},
]


def write_sources(folder):
    stations = os.path.join(folder, "stations.gz")
    with gzip.open(stations, "wt", encoding="utf-8") as f:
        f.write("# a comment\n")
        for code, (lat, lon) in STATIONS.items():
            f.write("[%s]\ndescription = %s\nlocation = (%.7f, %.7f)\n\n" % (
                code, code.upper(), math.radians(lat), math.radians(lon)))
        f.write("[nopo]\ndescription = No position\n\n")
    airports = os.path.join(folder, "airports.json")
    with open(airports, "w", encoding="utf-8") as f:
        json.dump(AIRPORTS, f)
    return stations, airports


def make(folder, with_airports=True):
    """The records of the archive made, by code, and what the maker printed."""
    stations, airports = write_sources(folder)
    out = os.path.join(folder, "ICAO.spd")
    command = [sys.executable, TOOL, "--stations", stations, "--password", PASSWORD, "--out", out]
    if with_airports:
        command += ["--airports", airports]
    printed = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    with zipfile.ZipFile(out) as archive:
        text = archive.read("ICAO.TXT", pwd=PASSWORD.encode()).decode("ascii")
    records = {line[:4]: line for line in text.split("\r\n") if line}
    return records, printed


class StationArchive(unittest.TestCase):
    def test_stations_in_the_other_hemisphere_take_the_airport_lists_place(self):
        with tempfile.TemporaryDirectory() as folder:
            records, printed = make(folder)
        self.assertEqual(records["EGLC"], "EGLC 51 30N 000 03E     6")
        self.assertEqual(records["PAOR"], "PAOR 62 58N 141 56W   523")
        self.assertIn("2 placed in the airport list's hemisphere: EGLC PAOR", printed)

    def test_other_stations_keep_the_station_lists_place(self):
        with tempfile.TemporaryDirectory() as folder:
            records, _ = make(folder)
        cases = {
            "EGSS": "EGSS 51 53N 000 14E   106",
            # Across the meridian by a kilometre: where on the airfield, not a hemisphere.
            "EGXX": "EGXX 51 00N 000 01W     0",
            # Far apart in the same hemispheres: the lists disagree on which airport it is.
            "KFHU": "KFHU 47 38N 110 20W  1438",
            "FOOL": "FOOL 00 27N 009 25E -1000",
            "YSSY": "YSSY 33 57S 151 11E     6",
        }
        for code, record in cases.items():
            self.assertEqual(records[code], record, code)
        self.assertNotIn("NOPO", records)
        self.assertNotIn("ZZZZ", records)

    def test_without_an_airport_list_the_station_list_stands(self):
        with tempfile.TemporaryDirectory() as folder:
            records, printed = make(folder, with_airports=False)
        self.assertEqual(records["EGLC"], "EGLC 51 30N 000 30W -1000")
        self.assertIn("0 placed in the airport list's hemisphere", printed)


if __name__ == "__main__":
    unittest.main()
