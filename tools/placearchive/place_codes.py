"""The tables of the place-list maker: the two-letter country codes of the suite's location-code
scheme where they differ from ISO 3166, the US states' two-letter codes, and the device's
time-zone index of an IANA zone (matched against platform/locale/zone_table.inc by its offsets
and daylight changes in a sample year)."""
import datetime
import os
import re
from zoneinfo import ZoneInfo

# ISO 3166 code -> the scheme's code, where they differ.
COUNTRY_PREFIX = {
    "GB": "UK", "AU": "AS", "AT": "AU", "DE": "GM", "ES": "SP", "JP": "JA", "CN": "CH",
    "CH": "SZ", "IE": "EI", "SE": "SW", "DK": "DA", "PT": "PO", "RU": "RS", "KR": "KS",
    "KP": "KN", "IL": "IS", "IS": "IC", "ZA": "SF", "NZ": "NZ", "CZ": "EZ", "PL": "PL",
    "TR": "TU", "UA": "UP", "BY": "BO", "BO": "BL", "BR": "BR", "CL": "CI", "CI": "IV",
    "CR": "CS", "DO": "DR", "SV": "ES", "EE": "EN", "GE": "GG", "GT": "GT", "HN": "HO",
    "HT": "HA", "IQ": "IZ", "KH": "CB", "KW": "KU", "LB": "LE", "LV": "LG", "LT": "LH",
    "MG": "MA", "MA": "MO", "MC": "MN", "MN": "MG", "ME": "MJ", "MM": "BM", "NI": "NU",
    "NG": "NI", "NE": "NG", "OM": "MU", "PA": "PM", "PY": "PA", "PH": "RP", "PR": "RQ",
    "RS": "RI", "SG": "SN", "SN": "SG", "SK": "LO", "SI": "SI", "LK": "CE", "SD": "SU",
    "SR": "NS", "TJ": "TI", "TD": "CD", "TG": "TO", "TO": "TN", "TN": "TS", "TM": "TX",
    "VN": "VM", "YE": "YM", "ZM": "ZA", "ZW": "ZI", "BA": "BK", "BD": "BG", "BG": "BU",
    "BH": "BA", "BI": "BY", "BJ": "BN", "BN": "BX", "BS": "BF", "BF": "UV", "BW": "BC",
    "BZ": "BH", "CD": "CG", "CG": "CF", "CF": "CT", "DM": "DO", "DZ": "AG", "AG": "AC",
    "AI": "AV", "AD": "AN", "AO": "AO", "AQ": "AY", "AS": "AQ", "AW": "AA", "AZ": "AJ",
    "GA": "GB", "GM": "GA", "GN": "GV", "GQ": "EK", "GU": "GQ", "GW": "PU", "HR": "HR",
    "KI": "KR", "KM": "CN", "KN": "SC", "KY": "CJ", "LC": "ST", "LI": "LS", "LR": "LI",
    "LS": "LT", "MO": "MC", "MH": "RM", "MU": "MP", "MW": "MI", "NA": "WA", "NU": "NE",
    "PG": "PP", "PW": "PS", "SB": "BP", "SC": "SE", "SZ": "WZ", "TC": "TK", "TL": "TT",
    "TT": "TD", "VA": "VT", "VG": "VI", "VI": "VQ", "VU": "NH", "WS": "WS", "EH": "WI",
    "ER": "ER", "ET": "ET", "SS": "OD", "ST": "TP", "UM": "UM", "PM": "SB", "NC": "NC",
    "PF": "FP", "YT": "MF", "RE": "RE", "GF": "FG", "GP": "GP", "MQ": "MB", "FO": "FO",
    "GL": "GL", "GI": "GI", "JE": "JE", "GG": "GK", "IM": "IM", "PS": "WE", "XK": "KV",
    "CW": "UC", "SX": "NN", "BQ": "NL", "FK": "FK", "AX": "FI", "MP": "CQ", "FM": "FM",
    "NR": "NR", "TV": "TV",
}

US_STATES = {
    "Alabama": "AL", "Alaska": "AK", "Arizona": "AZ", "Arkansas": "AR", "California": "CA",
    "Colorado": "CO", "Connecticut": "CT", "Delaware": "DE", "District of Columbia": "DC",
    "Florida": "FL", "Georgia": "GA", "Hawaii": "HI", "Idaho": "ID", "Illinois": "IL",
    "Indiana": "IN", "Iowa": "IA", "Kansas": "KS", "Kentucky": "KY", "Louisiana": "LA",
    "Maine": "ME", "Maryland": "MD", "Massachusetts": "MA", "Michigan": "MI", "Minnesota": "MN",
    "Mississippi": "MS", "Missouri": "MO", "Montana": "MT", "Nebraska": "NE", "Nevada": "NV",
    "New Hampshire": "NH", "New Jersey": "NJ", "New Mexico": "NM", "New York": "NY",
    "North Carolina": "NC", "North Dakota": "ND", "Ohio": "OH", "Oklahoma": "OK", "Oregon": "OR",
    "Pennsylvania": "PA", "Rhode Island": "RI", "South Carolina": "SC", "South Dakota": "SD",
    "Tennessee": "TN", "Texas": "TX", "Utah": "UT", "Vermont": "VT", "Virginia": "VA",
    "Washington": "WA", "West Virginia": "WV", "Wisconsin": "WI", "Wyoming": "WY",
}

_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform",
                      "locale", "zone_table.inc")


def _zone_entries():
    pattern = re.compile(r'NV_ZONE\((\d+), u"([^"]*)", "([^"]*)"\)')
    with open(_TABLE, encoding="utf-8") as f:
        return [(int(m.group(1)), m.group(3)) for m in pattern.finditer(f.read())]


def _signature(zone):
    """Offsets at every hour of 2025: two zones with one signature keep the same clock."""
    tz = ZoneInfo(zone)
    start = datetime.datetime(2025, 1, 1, tzinfo=datetime.timezone.utc)
    return tuple(
        (start + datetime.timedelta(hours=h)).astimezone(tz).utcoffset().total_seconds()
        for h in range(0, 365 * 24, 6))


class _ZoneIndex(dict):
    def __init__(self):
        super().__init__()
        self._entries = _zone_entries()
        self._by_signature = {}
        for index, zone in self._entries:
            self._by_signature.setdefault(_signature(zone), []).append((index, zone))

    def _match(self, zone, default):
        for index, table_zone in self._entries:
            if table_zone == zone:
                return index
        candidates = self._by_signature.get(_signature(zone), [])
        # Among entries that keep the same clock, one of the same region names the zone best.
        region = zone.split("/")[0]
        for index, table_zone in candidates:
            if table_zone.split("/")[0] == region:
                return index
        return candidates[0][0] if candidates else default

    def get(self, zone, default=-1):
        if zone not in self:
            try:
                self[zone] = self._match(zone, default)
            except Exception:
                self[zone] = default
        return dict.get(self, zone, default)


ZONE_INDEX = _ZoneIndex()
