// libFuzzer target over the registry values the weather library reads for other programs: the
// home location's number and code, its position, time zone and auto-update flag, its stored
// current conditions and forecast and their time stamps. Other programs, older versions and
// users (through registry files) write them, so any values must read without a crash, undefined
// behaviour (sun times from any position or offset) or a read outside a buffer.
//
// The input is lines of NAME=VALUE, written as texts under the location's key, except that a
// NAME starting with "P:" goes under the product key (HomeCity, CityCode<n>) and a VALUE starting
// with "#" is written as a DWORD of the number after it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "apilib/HomeWeatherReader.h"
#include "apilib/WeatherApi.h"
#include "core/registry/Registry.h"
#include "core/text/TextHelpers.h"
#include "platform/fuzz/fuzz_device.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

namespace {

const char16_t kLocationKey[] = NV_REGISTRY_KEY u"\\FUZZ0001";

void WriteLine(const std::u16string& line) {
  const size_t equals = line.find(u'=');
  if (equals == std::u16string::npos || equals == 0) return;
  std::u16string name = line.substr(0, equals);
  const std::u16string value = line.substr(equals + 1);
  const bool product = name.size() > 2 && name.compare(0, 2, u"P:") == 0;
  if (product) name = name.substr(2);
  const LPCWSTR key = product ? NV_REGISTRY_KEY : kLocationKey;
  if (!value.empty() && value[0] == u'#') {
    DWORD number = 0;
    (void)ParseDword(value.c_str() + 1, &number);
    (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, key, name.c_str(), number);
  } else {
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, key, name.c_str(), value.c_str());
  }
}

// Each byte one character (a registry text holds any), lines split at line feeds.
void WriteValues(const uint8_t* data, size_t size) {
  std::u16string line;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '\n') {
      WriteLine(line);
      line.clear();
    } else if (data[i] != 0) {
      line.push_back((char16_t)data[i]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-weather-registry-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Deletes the whole tree: every round starts from nothing.
  (void)RegDeleteKeyW(HKEY_CURRENT_USER, NV_REGISTRY_KEY);
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"FUZZ0001");
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, kLocationKey, u"AutoUpdate", u"1");
  WriteValues(data, size);
  CHomeWeatherReader reader(u"\\nowhere");
  reader.Refresh();
  SYSTEMTIME now;
  GetSystemTime(&now);
  const bool day = reader.IsDaytime(&now);
  SYSTEMTIME local = now;
  reader.ShiftByTimezone(&local);
  reader.ComputeSunTimes(local);
  _QuelmorNVUtils_CurrentConditions conditions = {};
  conditions.cbSize = sizeof conditions;
  (void)FillCurrentConditions(reader.GetStationRecord(), &conditions, day);
  // The texts are the caller's, as for every program that asks.
  for (char16_t* text : {conditions.TemperatureUnitText, conditions.PressureUnitText, conditions.DistanceUnitText,
                         conditions.SpeedUnitText, conditions.WindDirectionText, conditions.ConditionText})
    delete[] text;
  return 0;
}
