// CNMEAParser: the GPS reader hands it every line it receives; it checks the line, finds the
// handler of the sentence's kind (the mnemonic after the talker letters, so GPGGA and GNGGA are
// one kind) and lets it store the fields. It also decides the date of a fix: receivers send
// only the time of day in most sentences, so the date is that of the receiver's own RMC date
// when one has come, else the device's, taken on whichever side of midnight lies nearest.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fetch/gps/NMEALine.h"
#include "fetch/gps/NMEASentence.h"
#include "platform/base/types.h"

class CNMEAParser {
 public:
  CNMEAParser();

  void SetLine(LPCWSTR text) { m_Line.Set(text); }
  [[nodiscard]] const CNMEALine& Line() const { return m_Line; }
  // True when the line is well formed, of one of the eight kinds and accepted by its handler.
  [[nodiscard]] bool Parse();

  CNMEAGga m_GGA;
  CNMEAGll m_GLL;
  CNMEARmc m_RMC;
  CNMEAWaypoint m_BEC{u"BEC"};
  CNMEAWaypoint m_BWC{u"BWC"};
  CNMEAWaypoint m_BWR{u"BWR"};
  CNMEAGxa m_GXA;
  CNMEATrf m_TRF;

  // The UTC time of the time-of-day text ("hhmmss..."): with a date text ("ddmmyy") that date;
  // without one the date nearest the reference (the last RMC fix, else the device clock). A
  // time text of 5 characters or fewer, a time of day or a date text that is not a real one
  // give the reference time itself. *real (when given) tells whether the time is the fix's own.
  [[nodiscard]] SYSTEMTIME FixTime(const std::u16string& timeText, const std::u16string* dateText,
                                   bool* real = nullptr) const;
  // An RMC fix with its own date becomes the reference for the dates of later fixes.
  void SetReferenceTime(const SYSTEMTIME& utc);

 private:
  CNMEALine m_Line;
  std::vector<CNMEASentence*> m_Sorted;  // by mnemonic, for the look-up
  bool m_HaveReference = false;
  SYSTEMTIME m_Reference{};
};
