// libFuzzer target over the earthquake feed's reader. The feed comes from a server the suite does
// not control, so any page must read without a crash, a hang or a read outside a buffer, and what
// is read must hold what the reader promises: magnitudes within 0-10, years within a year of now,
// at most the cap of quakes. Each quake read is written in its stored form and read back, as the
// console reads it, and must come back the same.
//
// Every byte of the input is one character of the page, as the download hands it over.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/earthquakes/Earthquake.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "platform/fuzz/fuzz_device.h"
#include "updater/sources/earthquakes/EarthquakeFeedReader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-earthquake-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string page;
  page.reserve(size);
  for (size_t i = 0; i < size; ++i) page.push_back(static_cast<char16_t>(data[i]));
  page = page.substr(0, page.find(u'\0'));
  SYSTEMTIME now = {};
  now.wYear = 2026;
  now.wMonth = 12;
  now.wDay = 15;
  now.wHour = 12;
  const auto quakes = ReadEarthquakeFeed(page.c_str(), now);
  if (quakes.size() > NV_MAX_EARTHQUAKES) std::abort();
  for (const CEarthquake& quake : quakes) {
    if (!(quake.m_Magnitude >= 0.0f && quake.m_Magnitude <= 10.0f)) std::abort();
    if (quake.m_Time.wYear < 2025 || quake.m_Time.wYear > 2026) std::abort();
    const std::u16string text = FormatEarthquakeText(quake);
    CEarthquake back;
    // A quake without a place text is not stored; the rest must read back as written.
    if (!ParseEarthquakeText(text.c_str(), &back)) {
      if (!quake.m_Place.IsEmpty()) std::abort();
      continue;
    }
    if (FormatEarthquakeText(back) != text) std::abort();
  }
  return 0;
}
