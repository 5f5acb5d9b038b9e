// CStationRecord: one weather station of a location, whose METAR and TAF reports can give the
// location's current conditions. The location keeps its stations as texts in the values
// "ICAOStation", "ICAOStation1", ... of its key:
//     "%4s:%5s|%f|%f|%f|%s"   code, second code, longitude (West-positive), latitude,
//                             elevation (metres, -1000 when missing), name
// and still reads the older short form "%c%c%c%c|%f|%f|%f|%c". Distance and bearing are not
// stored: the location computes them from its own position after loading.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CStationRecord {
 public:
  CStationRecord();
  ~CStationRecord();
  // Copied only through Assign.
  CStationRecord(const CStationRecord&) = delete;
  CStationRecord& operator=(const CStationRecord&) = delete;

  // Every field to its empty value (no codes, no position, elevation -1000, distance 999999);
  // the name is released.
  void Reset();

  // Reads a station text. False, and nothing changed, for no text or one of 9 characters or
  // fewer; false, with the record reset, for a code that begins with a blank or holds a "|".
  // A number that does not read keeps what was read before it, and the name is then empty.
  // The name is what follows the elevation's "|", whatever the codes hold.
  bool Parse(LPCWSTR text);

  // Copies everything, the download flags included; nothing when other is this record.
  void Assign(const CStationRecord& other);

  // The station text in the long form above (what Parse reads back).
  void Format(SharedString& out) const;

  // Whether the station has an elevation to show: not the -1000 of a missing one (nor anything
  // within 10 m of it, as every reader tests) and within what a location may hold. A screen
  // shows "??" for any other.
  [[nodiscard]] bool IsElevationKnown() const;
  // Whether the distance (and so the bearing) from the location was computed: a station without
  // a position keeps the 999999 km that marks it not computed.
  [[nodiscard]] bool IsDistanceKnown() const;

  // Keep at most 4 and 5 characters.
  void SetCode(LPCWSTR text);
  void SetSecondCode(LPCWSTR text);

  WCHAR m_Code[5];
  WCHAR m_SecondCode[6];
  // Degrees, West-positive.
  float m_Longitude;
  float m_Latitude;
  // Metres; -1000 when missing.
  float m_Elevation;
  // Kilometres from the location; 999999 while not computed.
  float m_Distance;
  // Degrees clockwise from north, seen from the location.
  float m_Bearing;
  SharedString m_Name;
  // Used by the updater while it downloads this station's reports; never stored.
  BYTE m_Decoded;
  BYTE m_Busy;
  BYTE m_Failed;
};

#define STATION_NO_ELEVATION (-1000.0f)

// Whether an elevation read from a station text or typed for a station lies within what a
// location may hold (±100,000 m); NaN does not. Anything else is stored as STATION_NO_ELEVATION.
[[nodiscard]] bool IsStoredElevation(double metres);
#define STATION_NO_DISTANCE 999999.0f
