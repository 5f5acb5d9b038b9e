// libFuzzer target over the METAR and TAF decoders. Their pages come from aviation servers the
// suite does not control, so any page must decode without a crash, a hang, undefined behaviour or
// a read outside a buffer, and what is decoded must hold what the decoders promise: a stored
// temperature within -100...+70 degrees Celsius and a pressure within 850-1090 hPa.
//
// The first four bytes are the station's code, the rest the page (one byte one character, as
// the download hands it over). The page goes through the report finder and the METAR decoder,
// and then, from its first issue-time group on, through the TAF decoder of a location that has
// the station as its active one.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/locations/WeatherForecast.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "fetch/metar/MetarDecoder.h"
#include "fetch/metar/MetarGroups.h"
#include "fetch/metar/MetarHost.h"
#include "fetch/metar/TafDecoder.h"
#include "fetch/template/TemplateLocation.h"
#include "platform/fuzz/fuzz_device.h"
#include "platform/text/wtext.h"

namespace {

// Alerts on (so that their texts are built), events dropped.
class CFuzzHost : public IMetarHost {
 public:
  bool IsUpdaterAborted() override { return false; }
  void FormatPeriodTime(const SYSTEMTIME& utc, CWeatherForecast*, WCHAR* buffer, int size) override {
    swprintf(buffer, size, u"%02d %02d:%02d", utc.wDay, utc.wHour, utc.wMinute);
  }
  int GetAlertOptions(CWeatherForecast*) override { return -1; }
  void AddEvent(const CTemplateNotification&) override {}
  void UpdateEventByType(int, int, const SYSTEMTIME&, const SYSTEMTIME&) override {}
};

void CheckRanges(const CWeatherRecord& record) {
  for (const CTemperatureValue* t : {&record.Temperature, &record.DewPoint, &record.TempHigh, &record.TempLow}) {
    if (!t->IsValid()) continue;
    const double celsius = t->Get(TEMPERATURE_CELSIUS);
    if (!(celsius >= -100.0 && celsius <= 70.0)) std::abort();
  }
  if (record.Pressure.IsValid()) {
    const double hectopascals = record.Pressure.Convert(PRESSURE_HPA);
    // The stored pressure may have been given in inches: allow for its rounding.
    if (!(hectopascals >= 849.0 && hectopascals <= 1091.0)) std::abort();
  }
}

void DecodeMetarPage(const std::u16string& code, const std::u16string& page) {
  CWeatherRecord observation;
  auto texts = std::make_unique<CMetarFindResult>();
  FindAndDecodeMetar(nullptr, code.c_str(), page.c_str(), static_cast<int>(page.size()), 0.0f,
                     &observation, texts.get());
  if (!IsAcceptableObservation(observation)) return;
  observation.Valid = true;
  BYTE thunder = 0;
  int severity = 0;
  ChooseMetarCondition(&observation, texts->metarText, &thunder, &severity);
  observation.SetObservationText(texts->metarText);
  CheckRanges(observation);
  (void)observation.FormatCurrentText();
}

void DecodeTafPage(const std::u16string& code, const std::u16string& page) {
  size_t at = 0;
  while (at + 7 <= page.size() &&
         !((at == 0 || page[at - 1] == u' ') && page[at + 6] == u'Z' && IsDigitRun(page.c_str() + at, 6)))
    ++at;
  if (at + 7 > page.size()) return;
  auto location = std::make_unique<CWeatherForecast>();
  location->SetCityCode(u"FUZZ");
  CStationRecord station;
  station.SetCode(code.c_str());
  station.m_Distance = 0;
  location->AddICAOStation(station, false);
  location->m_ActiveStation = 0;
  CWeatherRecord observation;
  observation.Valid = true;
  CFuzzHost host;
  DecodeTAF(host, location.get(), observation, 0, page.c_str() + at);
  for (int i = 0; i < location->m_ForecastList.GetCount(); ++i) {
    const CWeatherRecord* period = location->m_ForecastList.GetRecord(i);
    CheckRanges(*period);
    (void)period->FormatListText();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-metar-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::u16string code(data, data + 4);
  std::u16string page;
  page.reserve(size - 4);
  for (size_t i = 4; i < size; ++i) page.push_back(static_cast<char16_t>(data[i]));
  // A page ends at its first zero, as the downloaded text does.
  page = page.substr(0, page.find(u'\0'));
  code = code.substr(0, code.find(u'\0'));
  DecodeMetarPage(code, page);
  DecodeTafPage(code, page);
  return 0;
}
