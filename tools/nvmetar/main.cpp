// nvmetar: decodes aviation reports read from standard input, one per line, with the updater's
// METAR or TAF decoder, and prints each result as one JSON line, so that the decoders can be
// checked from outside against independent decoders. The decoders read the device clock, which
// the tool sets to the time given; so it runs only on a device named by NIMBOVA_DEVICE (a scratch
// device made with nvdevice init), never on the default one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/TextHelpers.h"
#include "core/weather/WeatherRecord.h"
#include "fetch/metar/MetarDecoder.h"
#include "fetch/metar/MetarGroups.h"
#include "fetch/metar/MetarHost.h"
#include "fetch/metar/TafDecoder.h"
#include "fetch/template/TemplateLocation.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {

const char kUsage[] =
    "usage: nvmetar [--taf] --station CODE --time YYYY-MM-DDTHH:MMZ < reports\n"
    "Decodes one report per line and prints one JSON line per report. Sets the clock of the\n"
    "device that NIMBOVA_DEVICE names (use a scratch device made with nvdevice init).\n";

// No abort, no events: the tool only decodes.
class CToolHost : public IMetarHost {
 public:
  bool IsUpdaterAborted() override { return false; }
  // The forecast passed in is not used, so the time is written in UTC with no shift to the place's
  // local time. Zero padding keeps the fields at a fixed width, hour 6 becoming 06.
  void FormatPeriodTime(const SYSTEMTIME& utc, CWeatherForecast*, WCHAR* buffer,
                        int size) override {
    swprintf(buffer, size, u"%04d-%02d-%02dT%02d:%02dZ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
             utc.wMinute);
  }
  int GetAlertOptions(CWeatherForecast*) override { return 0; }
  void AddEvent(const CTemplateNotification&) override {}
  void UpdateEventByType(int, int, const SYSTEMTIME&, const SYSTEMTIME&) override {}
};

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A null pointer gives the bare word null, without quotes, so a reader can tell a missing text
// from an empty one.
std::string Json(LPCWSTR text) { return text ? Json(nvtext::ToUtf8(text)) : "null"; }

std::string Number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  std::string s = buffer;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// A quantity in its stored unit: {"value": v, "unit": u}, or null.
template <typename Value>
std::string Quantity(const Value& q, double value) {
  // The value is an argument because some quantities are read with Get and others with Convert. It
  // has therefore been read before this test, which decides only whether it is printed.
  if (!q.IsValid()) return "null";
  return "{\"value\":" + Number(value) + ",\"unit\":" + std::to_string(q.GetUnit()) + "}";
}

// Five WORD fields of at most five digits and five separators make 30 characters, so even
// out-of-range fields fit the buffer with their terminator.
std::string Time(const SYSTEMTIME& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02dZ", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute);
  return Json(std::string(buffer));
}

// Returns the members without braces around them, because a METAR line puts them after members of
// its own while a TAF line wraps each period separately. The list flag picks the registry text:
// the list form for forecast periods, the current form for an observation.
std::string RecordJson(const CWeatherRecord& r, bool list) {
  std::string out;
  out += "\"Time\":" + Time(r.Time);
  out += ",\"HasTimeOfDay\":" + std::string(r.HasTimeOfDay ? "true" : "false");
  out += ",\"Temperature\":" + Quantity(r.Temperature, r.Temperature.Get(r.Temperature.GetUnit()));
  out += ",\"DewPoint\":" + Quantity(r.DewPoint, r.DewPoint.Get(r.DewPoint.GetUnit()));
  out += ",\"TempHigh\":" + Quantity(r.TempHigh, r.TempHigh.Get(r.TempHigh.GetUnit()));
  out += ",\"TempLow\":" + Quantity(r.TempLow, r.TempLow.Get(r.TempLow.GetUnit()));
  out += ",\"WindDirection\":" + std::to_string(r.WindDirection);
  out += ",\"WindSpeed\":" + Quantity(r.WindSpeed, r.WindSpeed.Get(r.WindSpeed.GetUnit()));
  out += ",\"WindGust\":" + Quantity(r.WindGust, r.WindGust.Get(r.WindGust.GetUnit()));
  out += ",\"Visibility\":" + Quantity(r.Visibility, r.Visibility.Convert(r.Visibility.GetUnit()));
  out += ",\"Pressure\":" + Quantity(r.Pressure, r.Pressure.Convert(r.Pressure.GetUnit()));
  out += ",\"Rainfall\":" + Quantity(r.Rainfall, r.Rainfall.Convert(r.Rainfall.GetUnit()));
  out += ",\"Humidity\":" + std::to_string(r.Humidity);
  out += ",\"ConditionTextId\":" + std::to_string(r.ConditionTextId);
  // The record's text id is an offset from 32000, so an id of 12 loads language string 32012.
  out += ",\"Condition\":" +
         Json(LoadLanguageString(static_cast<UINT>(32000 + r.ConditionTextId), u"").GetText());
  out += ",\"Icon\":" + std::to_string(r.Icon);
  out += ",\"WeatherSeverity\":" + std::to_string(r.WeatherSeverity);
  out += ",\"MetarText\":" + Json(r.MetarText);
  out += ",\"TafText\":" + Json(r.TafText);
  out += ",\"registry\":" + Json(nvtext::ToUtf8(list ? r.FormatListText() : r.FormatCurrentText()));
  return out;
}

// Nothing is stored unless all five numbers were found. The ranges are tested only after storing,
// so a false result can leave rejected numbers in *t and the caller must go by the return value.
// Year 1900 fails and 1901 passes; the day's limit is 31 whatever the month.
bool ParseTime(const char* text, SYSTEMTIME* t) {
  int y, mo, d, h, mi;
  if (ScanWholeNumbers(text, "%-%-%T%:%", 0, 9999, {&y, &mo, &d, &h, &mi}) != 5) return false;
  *t = SYSTEMTIME{};
  t->wYear = static_cast<WORD>(y);
  t->wMonth = static_cast<WORD>(mo);
  t->wDay = static_cast<WORD>(d);
  t->wHour = static_cast<WORD>(h);
  t->wMinute = static_cast<WORD>(mi);
  return y > 1900 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h < 24 && mi < 60;
}

void DecodeMetarLine(int line, const std::u16string& code, const std::u16string& report) {
  // A report ends with "=" on the pages the decoder reads.
  std::u16string text = report + u" = ";
  CWeatherRecord observation;
  CMetarFindResult texts;
  FindAndDecodeMetar(nullptr, code.c_str(), text.c_str(), static_cast<int>(text.size()), 0.0f,
                     &observation, &texts);
  // A report that yields nothing usable still prints a line with its number, so the output can be
  // matched to the input line by line.
  if (!IsAcceptableObservation(observation)) {
    std::printf("{\"line\":%d,\"error\":\"%s did not provide any valid data\"}\n", line,
                nvtext::ToUtf8(code).c_str());
    return;
  }
  observation.Valid = true;
  BYTE thunder = 0;
  int severity = 0;
  // This takes the observation by pointer and has to run before RecordJson, which reads the
  // condition fields. Of the two results, only thunder is printed from here; the severity in the
  // output is the record's own.
  ChooseMetarCondition(&observation, texts.metarText, &thunder, &severity);
  observation.SetObservationText(texts.metarText);
  std::printf("{\"line\":%d,\"thunder\":%d,%s}\n", line, thunder,
              RecordJson(observation, false).c_str());
}

void DecodeTafLine(int line, const std::u16string& code, const std::u16string& report) {
  // The TAF text starts with its issue time group.
  size_t at = std::u16string::npos;
  // Finds the first group of six digits and a Z that starts the line or follows a space. In "TAF
  // KJFK 121130Z 1212/1318" that is position 9. The length test comes before the look at the
  // seventh character, so a short tail is never read past its end.
  for (size_t p = 0; p < report.size(); ++p) {
    if ((p == 0 || report[p - 1] == u' ') && p + 7 <= report.size() && report[p + 6] == u'Z' &&
        IsDigitRun(report.c_str() + p, 6)) {
      at = p;
      break;
    }
  }
  if (at == std::u16string::npos) {
    std::printf("{\"line\":%d,\"error\":\"no issue time\"}\n", line);
    return;
  }
  // The decoder works on a forecast location, so a throwaway one is built for each report. It gets
  // a single station with the code from the command line, and index 0 makes that station the
  // active one.
  std::unique_ptr<CWeatherForecast> location(new CWeatherForecast());
  location->SetCityCode(u"NVMETAR");
  CStationRecord station;
  station.SetCode(code.c_str());
  station.m_Distance = 0;
  location->AddICAOStation(station, false);
  location->m_ActiveStation = 0;
  // Only Valid is set here, so no reported weather is handed to the TAF decoder along with the
  // forecast.
  CWeatherRecord observation;
  observation.Valid = true;
  CToolHost host;
  // The decoder gets the text from the issue time on, without the heading before it, and leaves
  // its periods in the location's forecast list, which is read below.
  DecodeTAF(host, location.get(), observation, 0, report.c_str() + at);
  std::string periods;
  for (int i = 0; i < location->m_ForecastList.GetCount(); ++i) {
    const CWeatherRecord* r = location->m_ForecastList.GetRecord(i);
    periods += std::string(periods.empty() ? "" : ",") + "{" + RecordJson(*r, true) + "}";
  }
  if (periods.empty()) {
    std::printf("{\"line\":%d,\"error\":\"no forecast period\"}\n", line);
    return;
  }
  std::printf("{\"line\":%d,\"periods\":[%s]}\n", line, periods.c_str());
}

}  // namespace

// The arguments, the device variable and the clock are dealt with in that order before any report
// is read, and a failure in any of them returns 1 with nothing decoded. An option lacking its
// value fails the i + 1 test and ends in the usage text, like an unknown one.
int main(int argc, char** argv) {
  bool taf = false;
  std::u16string code;
  SYSTEMTIME now = {};
  bool timeGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--taf") == 0) {
      taf = true;
    } else if (std::strcmp(argv[i], "--station") == 0 && i + 1 < argc) {
      code = nvtext::FromUtf8(argv[++i]);
    } else if (std::strcmp(argv[i], "--time") == 0 && i + 1 < argc) {
      timeGiven = ParseTime(argv[++i], &now);
      if (!timeGiven) {
        std::fprintf(stderr, "nvmetar: the time must read YYYY-MM-DDTHH:MMZ\n");
        return 1;
      }
    } else {
      std::fputs(kUsage, stderr);
      return 1;
    }
  }
  if (code.size() != 4 || !timeGiven) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const char* device = std::getenv("NIMBOVA_DEVICE");
  if (!device || !*device) {
    std::fprintf(stderr,
                 "nvmetar: NIMBOVA_DEVICE must name a scratch device, whose clock it sets\n");
    return 1;
  }
  // METAR and TAF time groups give day, hour and minute but no month or year, so the clock has to
  // be set before the first report is decoded.
  if (!SetSystemTime(&now)) {
    std::fprintf(stderr, "nvmetar: the device clock could not be set (run nvdevice init first)\n");
    return 1;
  }
  std::string line;
  // Empty lines are counted and decoded too, which keeps the printed numbers equal to the input's
  // line numbers, starting at 1.
  for (int number = 1; std::getline(std::cin, line); ++number) {
    // getline leaves the carriage return of a CRLF ending in place, and it would otherwise become
    // part of the report.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::u16string report = nvtext::FromUtf8(line);
    if (taf) {
      DecodeTafLine(number, code, report);
    } else {
      DecodeMetarLine(number, code, report);
    }
  }
  // Reports that could not be decoded do not change the exit code; they show only as error members
  // in the output.
  return 0;
}
