// The field and number readers of one NMEA sentence.
#include "fetch/gps/NMEALine.h"

#include <climits>

#include <limits>

#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"

namespace {

bool IsSeparator(char16_t c) { return c == u',' || c == u'*'; }

// A field that reads as degrees and minutes but lies outside them (a sign, 60 minutes or more,
// more degrees than the globe has) is a damaged sentence, not a place: NaN tells the position so.
// A field without a number at all (an empty one: no fix yet) is no place and reads as 0.
double Degrees(const std::u16string& field, size_t width, int maxDegrees) {
  const double damaged = std::numeric_limits<double>::quiet_NaN();
  long long whole = 0;
  size_t used = 0;
  const WholeNumber degrees = ScanDigits(field.c_str(), width, 0, maxDegrees, &whole, &used);
  if (degrees == WholeNumber::kNone) {
    double any = 0.0;
    size_t length = 0;
    return ScanLeadingRealNumber(field.c_str(), -1e9, 1e9, &any, &length) == NumberRead::kNone
               ? 0.0
               : damaged;
  }
  double minutes = 0.0;
  const NumberRead read = ScanRealNumber(field.c_str() + used, 0.0, 60.0, &minutes);
  if (read == NumberRead::kNone) return 0.0;
  if (degrees != WholeNumber::kInRange || read != NumberRead::kInRange || minutes >= 60.0)
    return damaged;
  const double value = static_cast<double>(whole) + minutes / 60.0;
  return value > maxDegrees ? damaged : value;
}

int Letter(const std::u16string& field, char16_t one, char16_t two) {
  if (field.empty()) return 0;
  if (field[0] == one) return 1;
  if (field[0] == two) return 2;
  return 0;
}

}  // namespace

bool CNMEALine::IsWellFormed() const {
  const size_t n = m_Text.size();
  return n >= 3 && m_Text[0] == u'$' && m_Text[n - 2] == u'\r' && m_Text[n - 1] == u'\n';
}

std::u16string CNMEALine::Field(int n) const {
  if (m_Text.size() < 2 || n < 0) return {};
  size_t start = 1;
  for (int i = 0; i < n; ++i) {
    while (start < m_Text.size() && !IsSeparator(m_Text[start])) ++start;
    if (start >= m_Text.size()) return {};
    ++start;
  }
  size_t end = start;
  while (end < m_Text.size() && !IsSeparator(m_Text[end])) ++end;
  return m_Text.substr(start, end - start);
}

double CNMEALine::Double(int n) const {
  // Any finite number: one beyond a double's range reads as the largest, which each field's own
  // range then refuses (an altitude of 1e400 is no altitude).
  double value = 0.0;
  const std::u16string field = Field(n);
  if (ScanRealNumber(field.c_str(), -std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::max(), &value) == NumberRead::kNone)
    return 0.0;
  return value;
}

int CNMEALine::Integer(int n) const {
  // A field beyond an int reads as none, as an empty one: "%d" would wrap it into a value. So
  // does one that only begins with a number ("1x"), whose start "%d" took for a fix.
  int value = 0;
  const std::u16string field = Field(n);
  if (ScanWholeNumber(field.c_str(), INT_MIN, INT_MAX, &value) != WholeNumber::kInRange) return 0;
  return value;
}

double CNMEALine::Latitude(int n) const { return Degrees(Field(n), 2, 90); }
double CNMEALine::Longitude(int n) const { return Degrees(Field(n), 3, 180); }
int CNMEALine::Status(int n) const { return Letter(Field(n), u'A', u'V'); }
int CNMEALine::EastOrWest(int n) const { return Letter(Field(n), u'E', u'W'); }
int CNMEALine::NorthOrSouth(int n) const { return Letter(Field(n), u'N', u'S'); }

int CNMEALine::Checksum() const {
  int sum = 0;
  for (size_t i = 1; i < m_Text.size(); ++i) {
    const char16_t c = m_Text[i];
    if (c == u'*' || c == u'\r' || c == u'\n') break;
    sum ^= c & 0xFF;
  }
  return sum;
}

int CNMEALine::ChecksumState() const {
  const size_t star = m_Text.find(u'*', 1);
  if (star == std::u16string::npos) return 0;
  if (star + 2 >= m_Text.size()) return 1;
  const int high = HexDigit(m_Text[star + 1]);
  const int low = HexDigit(m_Text[star + 2]);
  if (high < 0 || low < 0) return 1;
  return (high * 16 + low) == Checksum() ? 2 : 1;
}
