// CNMEALine: one sentence from a GPS receiver as it came (UTF-16, with its CR LF), cut into its
// fields. Field 0 is the address after "$" (talker and mnemonic, such as GPGGA); every "," or
// "*" after the first character starts the next field. The readers give the values the
// sentence handlers store: numbers, latitudes and longitudes in degrees, hemispheres, status
// letters, and the checksum state.
#pragma once

#include <string>

#include "platform/base/types.h"

class CNMEALine {
 public:
  void Set(LPCWSTR text) { m_Text = text ? text : u""; }
  [[nodiscard]] const std::u16string& Text() const { return m_Text; }

  // "$" first and CR LF last.
  [[nodiscard]] bool IsWellFormed() const;
  // The text of field n; empty beyond the last field.
  [[nodiscard]] std::u16string Field(int n) const;
  // "%lf" of the field; 0.0 when empty or unreadable.
  [[nodiscard]] double Double(int n) const;
  // The field's decimal value; 0 when empty or unreadable.
  [[nodiscard]] int Integer(int n) const;
  // Degrees from "ddmm.mmm" (latitude) or "dddmm.mmm" (longitude); 0 when the whole degrees and
  // the minutes cannot both be read; NaN when they lie outside their ranges (a sign, minutes of
  // 60 or more, more than 90 or 180 degrees).
  [[nodiscard]] double Latitude(int n) const;
  [[nodiscard]] double Longitude(int n) const;
  // "A" 1, "V" 2, else 0.
  [[nodiscard]] int Status(int n) const;
  // "E" 1, "W" 2, else 0.
  [[nodiscard]] int EastOrWest(int n) const;
  // "N" 1, "S" 2, else 0.
  [[nodiscard]] int NorthOrSouth(int n) const;

  // The exclusive-or of the character codes (low 8 bits) after "$" up to the first "*", CR or
  // LF.
  [[nodiscard]] int Checksum() const;
  // The checksum the sentence carries: the two hexadecimal digits after its "*", wherever the
  // sentence ends. 0 when it carries none (no "*"), 2 when they match the computed checksum, 1
  // when they don't (or are not two hexadecimal digits).
  [[nodiscard]] int ChecksumState() const;

 private:
  std::u16string m_Text;
};
