#include "core/weather/StationRecord.h"

#include <cmath>
#include <cstring>

#include "core/base/StoredValues.h"
#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"

namespace {

// What a scanner's "%f|%f|%f|%c" reads, read directly (every location's stations are
// read at start): the count of values read, the fourth being any character after the third
// "|", which starts the name.
int ScanStationNumbers(LPCWSTR numbers, float* longitude, float* latitude, float* elevation) {
  float* const fields[3] = {longitude, latitude, elevation};
  LPCWSTR p = numbers;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (*p != u'|') return i;
      ++p;
    }
    const size_t used = ScanFloat(p, fields[i]);
    if (used == 0) return i;
    p += used;
  }
  if (*p != u'|') return 3;
  return p[1] != 0 ? 4 : 3;
}

}  // namespace

bool IsStoredElevation(double metres) { return std::fabs(metres) <= kMaxElevation; }

CStationRecord::CStationRecord() { Reset(); }

CStationRecord::~CStationRecord() { m_Name.Release(); }

void CStationRecord::Reset() {
  memset(m_Code, 0, sizeof m_Code);
  memset(m_SecondCode, 0, sizeof m_SecondCode);
  m_Longitude = 0.0f;
  m_Latitude = 0.0f;
  m_Elevation = STATION_NO_ELEVATION;
  m_Distance = STATION_NO_DISTANCE;
  m_Bearing = 0.0f;
  m_Name.Release();
  m_Decoded = 0;
  m_Busy = 0;
  m_Failed = 0;
}

bool CStationRecord::Parse(LPCWSTR text) {
  if (!text || wcslen(text) <= 9) return false;
  m_Name.Release();

  WCHAR code[5] = {};
  WCHAR second[6] = {};
  LPCWSTR numbers;
  // Offsets of the separators tell the long form from the short one.
  if (text[4] == u':' && text[10] == u'|') {
    memcpy(code, text, 4 * sizeof(WCHAR));
    memcpy(second, text + 5, 5 * sizeof(WCHAR));
    if (second[0] == u' ') memset(second, 0, sizeof second);
    numbers = text + 11;
  } else {
    memcpy(code, text, 4 * sizeof(WCHAR));
    // The short form has "|" after the code; without it no number reads.
    numbers = text[4] == u'|' ? text + 5 : nullptr;
  }

  if (code[0] == u' ' || code[0] == u'|' || code[1] == u'|' || code[2] == u'|' ||
      code[3] == u'|') {
    Reset();
    return false;
  }
  memcpy(m_Code, code, sizeof m_Code);
  memcpy(m_SecondCode, second, sizeof m_SecondCode);

  float longitude = 0.0f, latitude = 0.0f, elevation = 0.0f;
  int read = numbers ? ScanStationNumbers(numbers, &longitude, &latitude, &elevation) : 0;
  // A number too large for a float reads as infinite: it counts as a number that does not read,
  // as no distance or bearing could be computed from it.
  const float numbersRead[3] = {longitude, latitude, elevation};
  for (int i = 0; i < 3 && i < read; ++i) {
    if (!std::isfinite(numbersRead[i])) {
      read = i;
      break;
    }
  }
  if (read >= 1) m_Longitude = longitude;
  if (read >= 2) m_Latitude = latitude;
  // An elevation no place on Earth has would turn into thousands of degrees (and past an int)
  // once a temperature is carried to the location's height: it counts as not known.
  if (read >= 3) m_Elevation = IsStoredElevation(elevation) ? elevation : STATION_NO_ELEVATION;
  if (read < 4) return true;

  // The name is everything after the third "|" of the numbers. Counted from the text's start it
  // would take a "|" in the second code (the station archive's field is any five characters) for
  // a separator, and the name written back would grow by a number at each reading.
  int bars = 0;
  for (LPCWSTR p = numbers; *p; ++p) {
    if (*p == u'|' && ++bars == 3) {
      m_Name.Set(p + 1);
      break;
    }
  }
  return true;
}

void CStationRecord::Assign(const CStationRecord& other) {
  if (&other == this) return;
  memcpy(m_Code, other.m_Code, sizeof m_Code);
  memcpy(m_SecondCode, other.m_SecondCode, sizeof m_SecondCode);
  m_Longitude = other.m_Longitude;
  m_Latitude = other.m_Latitude;
  m_Elevation = other.m_Elevation;
  m_Distance = other.m_Distance;
  m_Bearing = other.m_Bearing;
  m_Decoded = other.m_Decoded;
  m_Busy = other.m_Busy;
  m_Failed = other.m_Failed;
  m_Name = other.m_Name;
}

bool CStationRecord::IsElevationKnown() const {
  // Written so that a NaN fails the test too.
  return m_Elevation - 10.0f > STATION_NO_ELEVATION && IsStoredElevation(m_Elevation);
}

bool CStationRecord::IsDistanceKnown() const {
  return m_Distance >= 0.0f && m_Distance < STATION_NO_DISTANCE;
}

void CStationRecord::SetCode(LPCWSTR text) {
  memset(m_Code, 0, sizeof m_Code);
  if (text) wcsncpy(m_Code, text, 4);
  m_Code[4] = 0;
}

void CStationRecord::SetSecondCode(LPCWSTR text) {
  memset(m_SecondCode, 0, sizeof m_SecondCode);
  if (text) wcsncpy(m_SecondCode, text, 5);
  m_SecondCode[5] = 0;
}

void CStationRecord::Format(SharedString& out) const {
  if (!m_Code[0]) {
    out.Set(u"");
    return;
  }
  out.Format(u"%4s:%5s|%f|%f|%f|%s", m_Code, m_SecondCode, (double)m_Longitude,
             (double)m_Latitude, (double)m_Elevation, m_Name.IsEmpty() ? u"" : m_Name.GetText());
}
