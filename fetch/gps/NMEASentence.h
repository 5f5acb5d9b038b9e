// CNMEASentence and the eight sentence kinds a GPS receiver's position comes from (GGA, GLL,
// RMC, BEC, BWC, BWR, GXA, TRF). Each kind keeps the fields of the last sentence of its kind
// that it accepted, until it is reset or the next one is accepted; the GPS reader asks the kinds
// in its own order for a position and a fix time.
#pragma once

#include <string>

#include "fetch/gps/NMEAPosition.h"
#include "platform/base/types.h"

class CNMEAParser;

class CNMEASentence {
 public:
  explicit CNMEASentence(const char16_t* mnemonic) : m_Mnemonic(mnemonic) {}
  virtual ~CNMEASentence() = default;

  virtual void Reset();
  // Stores the fields of the parser's current line; false (the earlier values staying) when the
  // sentence is rejected.
  [[nodiscard]] virtual bool Parse() = 0;
  void SetParser(CNMEAParser* parser) { m_Parser = parser; }

  [[nodiscard]] const std::u16string& Mnemonic() const { return m_Mnemonic; }
  // Whether the last accepted sentence gave a position.
  [[nodiscard]] virtual bool HasPosition() const { return m_Position.IsValid(); }
  [[nodiscard]] const CNMEAPosition& Position() const { return m_Position; }
  [[nodiscard]] const SYSTEMTIME& FixTime() const { return m_FixTime; }
  // Whether the fix time came from the sentence's own valid time (and date), not the reference.
  [[nodiscard]] bool FixTimeIsReal() const { return m_FixTimeIsReal; }
  [[nodiscard]] const std::u16string& TimeText() const { return m_TimeText; }

 protected:
  // The checksum rule of the kinds: a wrong checksum rejects; a missing one is accepted unless
  // the kind needs one.
  [[nodiscard]] bool ChecksumAccepted(bool required) const;
  // The time field n and the position fields; the fix time's date as the parser decides it.
  void StoreTimeAndPosition(int timeField, int latitudeField);
  // Clears every kept value of a kind; the sentence stays with its parser.
  template <class T>
  static void ResetKeepingParser(T* self, T fresh) {
    CNMEAParser* parser = self->m_Parser;
    *self = fresh;
    self->m_Parser = parser;
  }

  std::u16string m_Talker = u"--";
  std::u16string m_Mnemonic;
  CNMEAParser* m_Parser = nullptr;
  CNMEAPosition m_Position;
  std::u16string m_TimeText;
  SYSTEMTIME m_FixTime{};
  bool m_FixTimeIsReal = false;
};

// The heights a receiver of a weather place may report, in metres: below the lowest shore and
// above any mountain or airliner, a number is damage, not a height.
#define GPS_ALTITUDE_LOWEST (-1000.0)
#define GPS_ALTITUDE_HIGHEST 50000.0

class CNMEAGga : public CNMEASentence {
 public:
  CNMEAGga() : CNMEASentence(u"GGA") {}
  void Reset() override;
  [[nodiscard]] bool Parse() override;
  // A fix of quality 0 (no fix) gives no position, whatever its position fields say.
  [[nodiscard]] bool HasPosition() const override {
    return m_FixQuality != 0 && m_Position.IsValid();
  }

  int m_FixQuality = 0;
  int m_Satellites = 0;
  double m_Hdop = 0.0;
  // Metres above sea level, only when finite and within GPS_ALTITUDE_LOWEST to
  // GPS_ALTITUDE_HIGHEST; 0 otherwise, with m_AltitudeRefused set (a sentence whose checksum
  // holds may still carry a number no receiver on the ground gives, which the options would store
  // cut).
  double m_Altitude = 0.0;
  bool m_AltitudeRefused = false;
  double m_GeoidSeparation = 0.0;
  double m_DifferentialAge = 0.0;
  int m_DifferentialStation = 0;
};

class CNMEAGll : public CNMEASentence {
 public:
  CNMEAGll() : CNMEASentence(u"GLL") {}
  void Reset() override;
  [[nodiscard]] bool Parse() override;

  int m_Status = 0;
};

class CNMEARmc : public CNMEASentence {
 public:
  CNMEARmc() : CNMEASentence(u"RMC") {}
  void Reset() override;
  [[nodiscard]] bool Parse() override;
  // Status "V" (a warning: no fix) gives no position.
  [[nodiscard]] bool HasPosition() const override { return m_Status == 1 && m_Position.IsValid(); }

  int m_Status = 0;
  double m_Speed = 0.0;
  double m_Course = 0.0;
  std::u16string m_DateText;
  double m_MagneticVariation = 0.0;
  int m_MagneticVariationDirection = 0;
};

// BEC, BWC and BWR share their layout: a waypoint's bearing and distance.
class CNMEAWaypoint : public CNMEASentence {
 public:
  explicit CNMEAWaypoint(const char16_t* mnemonic) : CNMEASentence(mnemonic) {}
  void Reset() override;
  [[nodiscard]] bool Parse() override;

  double m_Numbers[3] = {};
  std::u16string m_WaypointText;
};

class CNMEAGxa : public CNMEASentence {
 public:
  CNMEAGxa() : CNMEASentence(u"GXA") {}
  void Reset() override;
  [[nodiscard]] bool Parse() override;

  std::u16string m_WaypointText;
  int m_Satellite = 0;
};

class CNMEATrf : public CNMEASentence {
 public:
  CNMEATrf() : CNMEASentence(u"TRF") {}
  void Reset() override;
  [[nodiscard]] bool Parse() override;

  std::u16string m_DateText;
  double m_Numbers[4] = {};
  double m_Satellite = 0.0;
  std::u16string m_StatusText;
};
