// libFuzzer target over the texts that weather records and station records are read back from.
// They live in registry values that other programs, older versions and users (through registry
// files) write, so any text must read without a crash or a read outside a buffer. Every input is
// read in all three forms (station/current, list, station record); what was read is written and
// read again, and must then stay the same: a text the suite writes itself always reads back to
// the record it came from. The display texts are built from what was read, as the screens do.
//
// An input that starts with the UTF-16LE byte-order mark is taken as UTF-16LE; any other byte
// is one character, so that the seeds stay readable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/text/SharedString.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "platform/fuzz/fuzz_device.h"

namespace {

std::u16string ToText(const uint8_t* data, size_t size) {
  std::u16string text;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    for (size_t i = 2; i + 1 < size; i += 2) text.push_back((char16_t)(data[i] | (data[i + 1] << 8)));
  } else {
    for (size_t i = 0; i < size; ++i) text.push_back((char16_t)data[i]);
  }
  // A registry text ends at its first zero.
  return text.substr(0, text.find(u'\0'));
}

// Shows both texts of a failed round trip (characters above 0x7E as \uXXXX), then stops.
[[noreturn]] void Mismatch(const std::u16string& first, const std::u16string& second) {
  for (const std::u16string* text : {&first, &second}) {
    for (char16_t c : *text) {
      if (c >= 0x20 && c < 0x7F) std::fputc((int)c, stderr);
      else std::fprintf(stderr, "\\u%04X", (unsigned)c);
    }
    std::fputc('\n', stderr);
  }
  std::abort();
}

void Display(const CWeatherRecord& record) {
  WCHAR buffer[RECORD_TEXT_SIZE];
  record.GetWindDirectionText(buffer);
  record.GetWindText(buffer, false);
  record.GetWindText(buffer, true);
  record.GetWindText(buffer, true, 7);
  record.GetTemperatureText(buffer, TEMPERATURE_CELSIUS);
  record.GetTemperatureText(buffer, TEMPERATURE_FAHRENHEIT, 5);
  record.GetHumidity();
  record.GetDewPoint();
  record.GetPressureTendency();
  record.IsExtremeWind();
  record.IsValid();
}

// Rainfall is stored in whole millimetres, taken with the suite's "+0.2, then truncate" rule,
// which moves a negative amount (no real reading) by one; such records are not compared.
bool RoundTrips(const CWeatherRecord& record) {
  return !record.Rainfall.IsValid() || record.Rainfall.Convert(DISTANCE_MM) >= 0.0;
}

void CurrentForm(const std::u16string& text) {
  CWeatherRecord record;
  record.ParseCurrentText(text.c_str());
  Display(record);
  std::u16string written = record.FormatCurrentText();
  CWeatherRecord again;
  again.ParseCurrentText(written.c_str());
  if (RoundTrips(record) && again.FormatCurrentText() != written) {
    Mismatch(written, again.FormatCurrentText());
  }
}

void ListForm(const std::u16string& text) {
  CWeatherRecord record;
  record.ParseListText(text.c_str());
  Display(record);
  std::u16string written = record.FormatListText();
  CWeatherRecord again;
  again.ParseListText(written.c_str());
  if (RoundTrips(record) && again.FormatListText() != written) {
    Mismatch(written, again.FormatListText());
  }
}

void StationForm(const std::u16string& text) {
  CStationRecord station;
  if (!station.Parse(text.c_str())) return;
  SharedString written;
  station.Format(written);
  CStationRecord again;
  if (!again.Parse(written.GetText())) std::abort();
  SharedString rewritten;
  again.Format(rewritten);
  if (std::u16string(rewritten.GetText()) != std::u16string(written.GetText())) {
    Mismatch(written.GetText(), rewritten.GetText());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-record-text-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text = ToText(data, size);
  CurrentForm(text);
  ListForm(text);
  StationForm(text);
  return 0;
}
