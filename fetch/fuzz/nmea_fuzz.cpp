// libFuzzer target over the NMEA sentences a GPS receiver sends. A receiver (or whatever sits on
// the serial port) can send any bytes, so every line must parse without a crash, undefined
// behaviour or a read outside a buffer, and what the parser keeps must hold what the GPS reader
// relies on: a position only within the globe (latitude within 90 degrees, longitude within 180)
// and a fix time said to be the sentence's own only when it is a real date and time.
//
// The input is split into lines after each "\n"; one parser reads them all in turn, so that a
// receiver's date (RMC) is carried on to the fixes after it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fetch/gps/NMEAParser.h"
#include "platform/fuzz/fuzz_device.h"

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsRealTime(const SYSTEMTIME& t) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1) return false;
  const int days = kDays[t.wMonth - 1] + (t.wMonth == 2 && IsLeapYear(t.wYear) ? 1 : 0);
  return t.wDay <= days && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

void Check(const CNMEAParser& parser) {
  const CNMEASentence* kinds[] = {&parser.m_GGA, &parser.m_GLL, &parser.m_RMC, &parser.m_BEC,
                                  &parser.m_BWC, &parser.m_BWR, &parser.m_GXA, &parser.m_TRF};
  for (const CNMEASentence* kind : kinds) {
    if (kind->HasPosition()) {
      const double latitude = kind->Position().Latitude();
      const double longitude = kind->Position().Longitude();
      if (!(latitude >= -90.0 && latitude <= 90.0)) std::abort();
      if (!(longitude >= -180.0 && longitude <= 180.0)) std::abort();
    }
    if (kind->FixTimeIsReal() && !IsRealTime(kind->FixTime())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-nmea-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CNMEAParser parser;
  std::u16string line;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size) line.push_back(static_cast<char16_t>(data[i]));
    if (i < size && data[i] != '\n') continue;
    // A zero ends the text the reader hands over.
    line = line.substr(0, line.find(u'\0'));
    parser.SetLine(line.c_str());
    if (parser.Parse()) Check(parser);
    line.clear();
  }
  return 0;
}
