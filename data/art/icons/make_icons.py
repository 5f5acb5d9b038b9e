#!/usr/bin/env python3
"""Writes the SVG sources of the default icon set into svg/ (run by hand after changing a
shape; the build only renders the files this writes, and they are committed).

Every weather picture is put together from the same few parts (sun, moon, clouds, drops,
flakes, ice pellets, a lightning bolt, fog and wind lines) on a 32-pixel grid, so the set stays
consistent at every size it is rendered at. Files are named by the simplified weather icon code
(0.svg ... 47.svg) and m0.svg ... m11.svg for the moon's phases.
"""
import math
import os

SLATE = "#26323f"
BLUE = "#2e7bc4"
ICE = "#8fd3f4"
YELLOW = "#f6b90f"
ORANGE = "#ec8a12"
RED = "#d9433b"
GREY = "#8795a3"
LIGHT = "#d8dee4"
WHITE = "#ffffff"
MOONLIGHT = "#f2e7bb"
DUST = "#b88a4a"


def svg(body, comment):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
            f"  <!-- {comment} -->\n" + "".join("  " + b + "\n" for b in body) + "</svg>\n")


def sun(cx, cy, r, colour=YELLOW, edge=ORANGE):
    rays = []
    for i in range(8):
        a = i * math.pi / 4
        x1, y1 = cx + math.cos(a) * (r + 1.8), cy + math.sin(a) * (r + 1.8)
        x2, y2 = cx + math.cos(a) * (r + 4.2), cy + math.sin(a) * (r + 4.2)
        rays.append(f"M{x1:.2f} {y1:.2f}L{x2:.2f} {y2:.2f}")
    return [f'<path d="{"".join(rays)}" stroke="{edge}" stroke-width="1.8" stroke-linecap="round"/>',
            f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{colour}" stroke="{edge}" stroke-width="1.2"/>']


def crescent(cx, cy, r):
    # A crescent opening to the right: the disc less a disc moved right and up.
    return [f'<path d="M{cx + r * 0.35:.2f} {cy - r * 0.94:.2f}A{r} {r} 0 1 0 {cx + r * 0.94:.2f} '
            f'{cy + r * 0.35:.2f}A{r * 0.78:.2f} {r * 0.78:.2f} 0 0 1 {cx + r * 0.35:.2f} '
            f'{cy - r * 0.94:.2f}z" fill="{MOONLIGHT}" stroke="#c9a83a" stroke-width="1.1"/>']


def cloud(x, y, w, fill=WHITE):
    """A cloud whose flat bottom runs from x to x + w at height y."""
    h = w * 0.5
    r1, r2, r3 = w * 0.2, w * 0.3, w * 0.22
    d = (f"M{x + r1:.2f} {y:.2f}"
         f"A{r1:.2f} {r1:.2f} 0 0 1 {x + r1 * 0.55:.2f} {y - r1 * 1.7:.2f}"
         f"A{r2:.2f} {r2:.2f} 0 0 1 {x + w * 0.62:.2f} {y - h * 0.95:.2f}"
         f"A{r3:.2f} {r3:.2f} 0 0 1 {x + w - r3 * 0.3:.2f} {y - r3 * 1.2:.2f}"
         f"A{r3 * 0.62:.2f} {r3 * 0.62:.2f} 0 0 1 {x + w - r3:.2f} {y:.2f}z")
    return [f'<path d="{d}" fill="{fill}" stroke="{SLATE}" stroke-width="1.3" stroke-linejoin="round"/>']


def drops(points, colour=BLUE, length=4.0):
    d = "".join(f"M{x} {y}l-1.2 {length}" for x, y in points)
    return [f'<path d="{d}" stroke="{colour}" stroke-width="1.8" stroke-linecap="round"/>']


def flakes(points, size=2.2):
    body = []
    for x, y in points:
        d = "".join(f"M{x - size * math.cos(a):.2f} {y - size * math.sin(a):.2f}"
                    f"L{x + size * math.cos(a):.2f} {y + size * math.sin(a):.2f}"
                    for a in (math.pi / 2, math.pi / 6, -math.pi / 6))
        body.append(f'<path d="{d}" stroke="{BLUE}" stroke-width="1.2" stroke-linecap="round"/>')
    return body


def pellets(points, colour=ICE):
    return [f'<circle cx="{x}" cy="{y}" r="1.3" fill="{colour}" stroke="{BLUE}" stroke-width="0.7"/>'
            for x, y in points]


def bolt(x, y):
    return [f'<path d="M{x + 2} {y}l-4 7h3.2l-2.2 6.5 6-8.5h-3.4l2.4-5z" fill="{YELLOW}" '
            f'stroke="{ORANGE}" stroke-width="0.9" stroke-linejoin="round"/>']


def lines(rows, colour=GREY, width=1.8):
    d = "".join(f"M{x1} {y}H{x2}" for x1, x2, y in rows)
    return [f'<path d="{d}" stroke="{colour}" stroke-width="{width}" stroke-linecap="round"/>']


def wind(y0=11, colour=GREY):
    return [f'<path d="M4 {y0}h15a3.5 3.5 0 1 0-3.5-3.5M4 {y0 + 6}h20a3.5 3.5 0 1 1-3.5 3.5'
            f'M4 {y0 + 12}h11" fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round"/>']


def stars(points):
    return [f'<path d="M{x} {y - 2}l0.6 1.4 1.4 0.6-1.4 0.6-0.6 1.4-0.6-1.4-1.4-0.6 1.4-0.6z" '
            f'fill="{MOONLIGHT}" stroke="#c9a83a" stroke-width="0.4"/>' for x, y in points]


WEATHER = {
    0: ("tornado", [f'<path d="M5 6h22l-4 4H9zM9 12h14l-4 4h-7zM12 18h8l-3 4h-3zM14 24h4l-2 5z" '
                    f'fill="{GREY}" stroke="{SLATE}" stroke-width="1.1" stroke-linejoin="round"/>']),
    1: ("rain and wind", cloud(5, 17, 22, LIGHT) + drops([(11, 20), (16, 20), (21, 20)])
        + lines([(2, 9, 11), (2, 6, 14)], SLATE, 1.4)),
    3: ("thunderstorms", cloud(4, 17, 24, GREY) + bolt(14, 16) + drops([(9, 21), (23, 21)])),
    5: ("rain and snow", cloud(4, 16, 24, LIGHT) + drops([(11, 20)]) + flakes([(21, 23)])),
    6: ("sleet", cloud(4, 16, 24, LIGHT) + drops([(10, 20), (20, 20)]) + pellets([(15, 24), (25, 24)])),
    7: ("snow and sleet", cloud(4, 16, 24, LIGHT) + flakes([(11, 23)]) + pellets([(18, 21), (23, 25)])),
    8: ("freezing drizzle", cloud(4, 16, 24, LIGHT) + drops([(11, 20), (20, 20)], ICE, 2.4)
        + pellets([(15, 26)])),
    9: ("drizzle", cloud(4, 16, 24, LIGHT) + drops([(10, 20), (16, 21), (22, 20)], BLUE, 2.4)),
    10: ("freezing rain", cloud(4, 16, 24, LIGHT) + drops([(10, 20), (16, 20), (22, 20)], ICE)
         + lines([(6, 26, 27)], ICE, 1.6)),
    11: ("light rain", cloud(4, 18, 24) + drops([(12, 22), (20, 22)])),
    12: ("rain", cloud(4, 16, 24, LIGHT) + drops([(9, 20), (14, 20), (19, 20), (24, 20)], BLUE, 6)),
    13: ("light snow", cloud(4, 18, 24) + flakes([(16, 24)])),
    14: ("snow showers", cloud(4, 17, 24) + flakes([(11, 23), (21, 24)])),
    15: ("blowing snow", flakes([(8, 7), (16, 11), (24, 7)]) + wind(16)),
    16: ("snow", cloud(4, 16, 24, LIGHT) + flakes([(9, 22), (16, 25), (23, 22)])),
    19: ("dust", [f'<circle cx="{x}" cy="{y}" r="1.2" fill="{DUST}"/>'
                  for x, y in ((6, 9), (13, 7), (20, 10), (26, 8), (9, 15), (17, 14), (24, 16),
                               (6, 21), (14, 22), (22, 23), (27, 21), (11, 27), (19, 28))]),
    20: ("fog", cloud(4, 14, 24, LIGHT) + lines([(4, 28, 18), (6, 26, 22), (4, 24, 26)])),
    21: ("haze", sun(16, 11, 5.5) + lines([(3, 29, 20), (6, 26, 24), (3, 29, 28)], DUST)),
    22: ("smoke", [f'<circle cx="{x}" cy="{y}" r="{r}" fill="{GREY}" fill-opacity="0.8" '
                   f'stroke="{SLATE}" stroke-width="1"/>'
                   for x, y, r in ((10, 24, 5), (17, 17, 6), (23, 9, 5))]),
    23: ("windy", wind(9, SLATE)),
    25: ("cold", flakes([(16, 16)], 9.0) + [f'<circle cx="16" cy="16" r="2" fill="{ICE}"/>']),
    26: ("cloudy", cloud(9, 14, 20, LIGHT) + cloud(3, 24, 24, WHITE)),
    27: ("mostly cloudy at night", crescent(20, 9, 6.5) + cloud(3, 25, 25, LIGHT)),
    28: ("mostly cloudy", sun(21, 9, 5) + cloud(3, 25, 25, LIGHT)),
    29: ("partly cloudy at night", crescent(14, 12, 8) + cloud(12, 27, 18)),
    30: ("partly cloudy", sun(13, 12, 6.5) + cloud(12, 27, 18)),
    31: ("clear night", crescent(15, 16, 11) + stars([(25, 8), (27, 20)])),
    32: ("sunny", sun(16, 16, 8)),
    33: ("mostly clear night", crescent(15, 14, 10) + cloud(17, 28, 13)),
    34: ("mostly sunny", sun(14, 14, 7.5) + cloud(17, 28, 13)),
    36: ("hot", sun(16, 16, 9, ORANGE, RED)),
    37: ("isolated thunderstorms", sun(21, 9, 5) + cloud(3, 21, 24, GREY) + bolt(13, 20)),
    39: ("scattered showers", sun(21, 9, 5) + cloud(3, 21, 24) + drops([(10, 24), (17, 24)])),
    43: ("heavy snow", cloud(4, 14, 24, GREY) + flakes([(8, 19), (15, 22), (22, 19), (11, 27), (19, 28), (26, 25)], 2.0)),
    45: ("showers at night", crescent(21, 9, 6) + cloud(3, 21, 24) + drops([(10, 24), (17, 24)])),
    46: ("snow showers, day or night", cloud(4, 17, 24) + flakes([(10, 23), (17, 26), (23, 22)])),
    47: ("isolated thunderstorms at night", crescent(21, 9, 6) + cloud(3, 21, 24, GREY) + bolt(13, 20)),
}

# The middle age (days) of each moon icon's span of ages.
MOON_AGES = [0.0, 3.0, 6.0, 8.5, 10.5, 12.5, 14.75, 17.0, 20.0, 22.5, 24.5, 26.5]
SYNODIC = 29.53058868


def moon(index):
    age = MOON_AGES[index]
    phase = 2 * math.pi * age / SYNODIC
    lit = (1 - math.cos(phase)) / 2
    r = 12.5
    cx = cy = 16
    body = [f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#3b4652" stroke="{SLATE}" stroke-width="1.2"/>']
    if lit > 0.02:
        waxing = age < SYNODIC / 2
        rx = abs(1 - 2 * lit) * r
        # The lit limb (right while waxing), then back along the terminator.
        limb_sweep = 1 if waxing else 0
        term_sweep = (0 if lit < 0.5 else 1) if waxing else (1 if lit < 0.5 else 0)
        d = (f"M{cx} {cy - r}A{r} {r} 0 0 {limb_sweep} {cx} {cy + r}"
             f"A{rx:.2f} {r} 0 0 {term_sweep} {cx} {cy - r}z")
        body.append(f'<path d="{d}" fill="{MOONLIGHT}"/>')
        body.append(f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="#c9a83a" stroke-width="1.2"/>')
    return svg(body, f"moon {index}: {lit * 100:.0f}% lit, {'waxing' if age < SYNODIC / 2 else 'waning'}")


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "svg")
    os.makedirs(out, exist_ok=True)
    for code, (what, body) in WEATHER.items():
        with open(os.path.join(out, f"{code}.svg"), "w", encoding="utf-8") as f:
            f.write(svg(body, f"weather icon {code}: {what}"))
    for i in range(12):
        with open(os.path.join(out, f"m{i}.svg"), "w", encoding="utf-8") as f:
            f.write(moon(i))


if __name__ == "__main__":
    main()
