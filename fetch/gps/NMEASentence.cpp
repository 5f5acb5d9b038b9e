// The fields each sentence kind keeps, and the checksum rule.
#include "fetch/gps/NMEASentence.h"

#include "fetch/gps/NMEAParser.h"

// Copies the fields of the parser's current line into the handler for its kind. Each Parse applies
// the checksum rule before it stores anything, so a refused sentence leaves the handler's earlier
// values in place. A true result means the sentence was accepted, not that it carries a position;
// m_Position.IsValid() tells that. Parse reads through m_Parser, so SetParser must have been
// called first.
void CNMEASentence::Reset() {
  m_Position.Reset();
  m_TimeText.clear();
  m_FixTime = SYSTEMTIME{};
  m_FixTimeIsReal = false;
}

// A wrong checksum (state 1) is refused in either case; `required` only decides about a sentence
// that carries none.
bool CNMEASentence::ChecksumAccepted(bool required) const {
  const int state = m_Parser->Line().ChecksumState();
  return state == 2 || (state == 0 && !required);
}

// The position takes four consecutive fields: from 2, they are latitude 2, north or south 3,
// longitude 4 and east or west 5.
void CNMEASentence::StoreTimeAndPosition(int timeField, int latitudeField) {
  const CNMEALine& line = m_Parser->Line();
  m_TimeText = line.Field(timeField);
  m_FixTime = m_Parser->FixTime(m_TimeText, nullptr, &m_FixTimeIsReal);
  m_Position.Parse(line, latitudeField, latitudeField + 1, latitudeField + 2, latitudeField + 3);
}

void CNMEAGga::Reset() { ResetKeepingParser(this, CNMEAGga()); }

bool CNMEAGga::Parse() {
  if (!ChecksumAccepted(false)) return false;
  const CNMEALine& line = m_Parser->Line();
  StoreTimeAndPosition(1, 2);
  // An empty or damaged quality reads as 0, which is also NMEA's value for no fix.
  m_FixQuality = line.Integer(6);
  m_Satellites = line.Integer(7);
  m_Hdop = line.Double(8);
  const double altitude = line.Double(9);
  // NaN fails both comparisons, as an infinity fails one.
  m_AltitudeRefused = !(altitude >= GPS_ALTITUDE_LOWEST && altitude <= GPS_ALTITUDE_HIGHEST);
  // The flag tells a refused altitude from a real one of 0.
  m_Altitude = m_AltitudeRefused ? 0.0 : altitude;
  m_GeoidSeparation = line.Double(11);
  m_DifferentialAge = line.Double(13);
  m_DifferentialStation = line.Integer(14);
  return true;
}

void CNMEAGll::Reset() { ResetKeepingParser(this, CNMEAGll()); }

bool CNMEAGll::Parse() {
  if (!ChecksumAccepted(false)) return false;
  const CNMEALine& line = m_Parser->Line();
  // GLL puts the position before the time, so the shared helper's field order serves only if its
  // two arguments are swapped round: latitude 1, time 5.
  m_Position.Parse(line, 1, 2, 3, 4);
  m_TimeText = line.Field(5);
  m_FixTime = m_Parser->FixTime(m_TimeText, nullptr, &m_FixTimeIsReal);
  m_Status = line.Status(6);
  return true;
}

void CNMEARmc::Reset() { ResetKeepingParser(this, CNMEARmc()); }

bool CNMEARmc::Parse() {
  // An accepted RMC can change the date given to later sentences, so one without a checksum is
  // refused here, unlike the other kinds.
  if (!ChecksumAccepted(true)) return false;
  const CNMEALine& line = m_Parser->Line();
  m_TimeText = line.Field(1);
  m_Status = line.Status(2);
  m_Position.Parse(line, 3, 4, 5, 6);
  m_Speed = line.Double(7);
  m_Course = line.Double(8);
  m_DateText = line.Field(9);
  m_MagneticVariation = line.Double(10);
  m_MagneticVariationDirection = line.EastOrWest(11);
  m_FixTime = m_Parser->FixTime(m_TimeText, &m_DateText, &m_FixTimeIsReal);
  // With an empty date text FixTime can still report a real time, dated from the old reference.
  // The length test keeps such a derived date from becoming the new reference.
  if (m_FixTimeIsReal && m_DateText.size() >= 6) m_Parser->SetReferenceTime(m_FixTime);
  return true;
}

// Three kinds share this class, so the fresh object must be given this one's mnemonic, which the
// parser's look-up compares.
void CNMEAWaypoint::Reset() { ResetKeepingParser(this, CNMEAWaypoint(m_Mnemonic.c_str())); }

bool CNMEAWaypoint::Parse() {
  if (!ChecksumAccepted(false)) return false;
  const CNMEALine& line = m_Parser->Line();
  StoreTimeAndPosition(1, 2);
  m_Numbers[0] = line.Double(6);
  m_Numbers[1] = line.Double(8);
  m_Numbers[2] = line.Double(10);
  m_WaypointText = line.Field(12);
  return true;
}

void CNMEAGxa::Reset() { ResetKeepingParser(this, CNMEAGxa()); }

bool CNMEAGxa::Parse() {
  if (!ChecksumAccepted(false)) return false;
  const CNMEALine& line = m_Parser->Line();
  StoreTimeAndPosition(1, 2);
  m_WaypointText = line.Field(6);
  m_Satellite = line.Integer(7);
  return true;
}

void CNMEATrf::Reset() { ResetKeepingParser(this, CNMEATrf()); }

bool CNMEATrf::Parse() {
  if (!ChecksumAccepted(false)) return false;
  const CNMEALine& line = m_Parser->Line();
  m_TimeText = line.Field(1);
  m_DateText = line.Field(2);
  m_FixTime = m_Parser->FixTime(m_TimeText, nullptr, &m_FixTimeIsReal);
  m_Position.Parse(line, 3, 4, 5, 6);
  // Fields 7 to 10 fill the four numbers; an empty one is stored as 0.0, the same as a sent zero.
  for (int i = 0; i < 4; ++i) m_Numbers[i] = line.Double(7 + i);
  m_Satellite = line.Double(11);
  m_StatusText = line.Field(12);
  return true;
}
