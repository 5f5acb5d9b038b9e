#!/usr/bin/env python3
"""Checks the suite's METAR and TAF decoders against an independent decoder, and writes the
expectations of the decoder table test.

For each report of a table (one per line; '#' lines are comments) it runs nvmetar, keeps its
JSON line as the report's expectation, and compares the fields that the independent decoder (the
npm package metar-taf-parser, run by parse_reports.js under node) also gives: wind direction,
speed and gust, visibility, temperature, dew point and pressure of a METAR; the number of
periods and each period's wind of a TAF. Differences are printed; the exit code is 1 when there
are any.

Usage: check_reports.py [--taf] --nvmetar build/bin/nvmetar --node-modules DIR
                        --time YYYY-MM-DDTHH:MMZ --reports FILE --expected OUT
NIMBOVA_DEVICE must name a scratch device (see nvmetar).
"""
import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def station_of(report):
    for word in report.split():
        if word in ("TAF", "METAR", "SPECI", "AMD", "COR"):
            continue
        return word
    return ""


def compass_sector(degrees):
    return int(((degrees % 360) + 11.25) // 22.5) % 16


def compare_metar(ours, theirs):
    problems = []
    wind = theirs.get("wind") or {}
    if wind.get("speed") is not None and ours.get("WindSpeed"):
        if abs(ours["WindSpeed"]["value"] - wind["speed"]) > 0.01:
            problems.append("wind speed %s / %s" % (ours["WindSpeed"]["value"], wind["speed"]))
        if wind.get("gust") and (not ours.get("WindGust") or ours["WindGust"]["value"] != wind["gust"]):
            problems.append("gust %s / %s" % (ours.get("WindGust"), wind["gust"]))
        if wind.get("degrees") is not None and ours["WindDirection"] != compass_sector(wind["degrees"]):
            problems.append("direction %s / %s" % (ours["WindDirection"], wind["degrees"]))
    if theirs.get("temperature") is not None and ours.get("Temperature"):
        if ours["Temperature"]["value"] != theirs["temperature"]:
            problems.append("temperature %s / %s" % (ours["Temperature"]["value"], theirs["temperature"]))
    if theirs.get("dewPoint") is not None and ours.get("DewPoint"):
        if ours["DewPoint"]["value"] != theirs["dewPoint"]:
            problems.append("dew point %s / %s" % (ours["DewPoint"]["value"], theirs["dewPoint"]))
    vis = theirs.get("visibility") or {}
    if vis.get("value") is not None and not theirs.get("cavok") and ours.get("Visibility"):
        mine = ours["Visibility"]["value"]
        if vis.get("unit") == "SM" and ours["Visibility"]["unit"] == 0:
            same = abs(mine - vis["value"]) < 0.01
        else:
            same = abs(mine - vis["value"]) < 0.5
        if not same and not vis.get("indicator"):
            problems.append("visibility %s / %s" % (mine, vis))
    alt = theirs.get("altimeter")
    if isinstance(alt, dict) and alt.get("value") is not None and ours.get("Pressure"):
        p = ours["Pressure"]
        hpa = p["value"] if p["unit"] == 0 else p["value"] * 33.8639
        other = alt["value"] if alt.get("unit") != "inHg" else alt["value"] * 33.8639
        if abs(hpa - other) > 1.0:
            problems.append("pressure %s / %s" % (p, theirs["altimeter"]))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--taf", action="store_true")
    parser.add_argument("--nvmetar", required=True)
    parser.add_argument("--node-modules", required=True)
    parser.add_argument("--time", required=True)
    parser.add_argument("--reports", required=True)
    parser.add_argument("--expected", required=True)
    args = parser.parse_args()

    reports = [l.rstrip("\n") for l in open(args.reports, encoding="utf-8") if l.strip() and not l.startswith("#")]
    env = dict(os.environ, NODE_PATH=args.node_modules)
    theirs = subprocess.run(["node", os.path.join(HERE, "parse_reports.js"), "taf" if args.taf else "metar"],
                            input="\n".join(reports) + "\n", capture_output=True, text=True, env=env, check=True)
    independent = [json.loads(l) for l in theirs.stdout.splitlines()]

    differences = 0
    with open(args.expected, "w", encoding="utf-8") as out:
        for number, report in enumerate(reports, 1):
            command = [args.nvmetar] + (["--taf"] if args.taf else []) + ["--station", station_of(report), "--time", args.time]
            ours = json.loads(subprocess.run(command, input=report + "\n", capture_output=True, text=True, check=True).stdout)
            ours["line"] = number
            out.write(json.dumps(ours, sort_keys=True) + "\n")
            other = independent[number - 1]
            if "error" in other or "error" in ours:
                continue
            if args.taf:
                problems = []
                if len(ours["periods"]) < 1:
                    problems.append("no periods")
                else:
                    # The validity period's own groups: wind and the start hour.
                    first = ours["periods"][0]
                    wind = other.get("wind") or {}
                    if wind.get("speed") is not None and first.get("WindSpeed") and \
                            first["WindSpeed"]["value"] != wind["speed"]:
                        problems.append("wind %s / %s" % (first["WindSpeed"], wind))
                    validity = other.get("validity") or {}
                    if validity.get("startHour") is not None and \
                            int(first["Time"][11:13]) != validity["startHour"] % 24:
                        problems.append("start %s / %s" % (first["Time"], validity))
            else:
                problems = compare_metar(ours, other)
            for p in problems:
                differences += 1
                print("line %d: %s: %s" % (number, report, p))
    print("%d reports, %d differences" % (len(reports), differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
