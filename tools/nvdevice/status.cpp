// nvdevice status: what the last download left for each location, read from the registry the
// way the suite's readers find it (CityCode<n> names the location, whose key holds its result
// and time stamps), so that a user who started a download learns what came of it without
// reading the registry or the log: each kind of data stored (forecast, current conditions,
// history, maps) with its time and age, for each kind whose last download stored nothing, when
// that was and why, and a download that could not connect as a failure of its own. A registry
// that cannot be opened is told with its reason rather than read as an empty one. Exits 1 when
// no location holds a download.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/regfile.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"

namespace nvdevice {

namespace {

// The updater's mark of a location whose records it stored.
const DWORD kDownloadStored = 200;
// Template files the updater uses unless a location names its own.
const char16_t kDefaultForecastTemplate[] = u"Corvane10day3day.cwf";
const DWORD kOwnForecastTemplate = 3;
const DWORD kOwnConditionsTemplate = 5;

// A value as text: a DWORD in decimal, a text up to its terminator; empty when missing.
std::string Text(HKEY h, const char16_t* name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!h || ReadValue(h, name, &type, &data) != ERROR_SUCCESS) return std::string();
  if (type == REG_DWORD && data.size() == 4) return std::to_string(nvreg::DwordOf(data));
  if (type != REG_SZ) return std::string();
  std::u16string text = nvreg::Utf16Units(data);
  return Printable(Narrow(text.substr(0, text.find(u'\0'))));
}

// Seconds since 1970 of a stored time stamp "YYYY/MM/DD hh:mm:ss" (UTC); false when it is none.
bool StampSeconds(const std::string& stamp, long long* seconds) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(stamp.c_str(), "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return false;
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
  std::tm t = {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  *seconds = static_cast<long long>(timegm(&t));
  return true;
}

long long DeviceNowSeconds() {
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  std::tm t = {};
  t.tm_year = now.wYear - 1900;
  t.tm_mon = now.wMonth - 1;
  t.tm_mday = now.wDay;
  t.tm_hour = now.wHour;
  t.tm_min = now.wMinute;
  t.tm_sec = now.wSecond;
  return static_cast<long long>(timegm(&t));
}

// How long ago a stored time stamp lies by the device's clock: "25 min", "3 h 5 min", "2 days".
std::string Age(const std::string& stamp) {
  long long then = 0;
  if (!StampSeconds(stamp, &then)) return "age unknown";
  const long long minutes = (DeviceNowSeconds() - then) / 60;
  if (minutes < 0) return "in the future";
  if (minutes < 60) return std::to_string(minutes) + " min old";
  if (minutes < 48 * 60) {
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min old";
  }
  return std::to_string(minutes / (24 * 60)) + " days old";
}

// What a stored time stamp shows: its time and its age.
std::string Stamped(const std::string& what, const std::string& stamp) {
  return what + " at " + stamp + " UTC (" + Age(stamp) + ")";
}

// Each kind of data with the value that dates what is stored of it and the value that tells why
// its last download stored nothing (present only while that is so). The updater dates each kind
// on its own: a location whose forecast failed may still hold the current conditions it stored.
struct StoredKind {
  const char16_t* failure;
  const char* kind;
  const char16_t* stamp;
  const char* shown;
};
const StoredKind kStoredKinds[] = {
    {u"ForecastDownloadFailure", "forecast", u"ForecastDownloadTimeStamp", "the one shown is"},
    {u"CurrentConditionsDownloadFailure", "current conditions",
     u"CurrentConditionsDownloadTimeStamp", "the one shown is"},
    {u"HistoricalDownloadFailure", "history", u"HistoricalTimeStamp", "the one shown is"},
    {u"ImageDownloadFailure", "maps", u"ImageDownloadTimeStamp", "the ones shown are"},
};

// "YYYY/MM/DD hh:mm:ss why": a failure recorded by the updater.
bool Failed(HKEY location, const char16_t* failure) {
  return Text(location, failure).size() >= 20;
}

// Maps of which the last download stored some but not all: "YYYY/MM/DD hh:mm:ss N of M maps
// failed: why", present only while that is so.
const char16_t kMapsPartlyFailed[] = u"ImageDownloadPartlyFailed";

// The kinds of data whose last download stored nothing, each with when and why; one line each;
// and the maps of which it stored only some, with how many failed and why.
void ReportFailures(HKEY location) {
  for (const StoredKind& k : kStoredKinds) {
    const std::string failure = Text(location, k.failure);
    if (failure.size() < 20) continue;
    // "YYYY/MM/DD hh:mm:ss why"
    const std::string when = failure.substr(0, 19);
    const std::string why = failure.size() > 20 ? failure.substr(20) : std::string("unknown");
    const std::string stored = Text(location, k.stamp);
    std::printf(
        "  %s download failed at %s UTC: %s; %s\n", k.kind, when.c_str(), why.c_str(),
        stored.empty()
            ? "none is stored"
            : (std::string(k.shown) + " from " + stored + " UTC (" + Age(stored) + ")").c_str());
  }
  const std::string partly = Text(location, kMapsPartlyFailed);
  if (partly.size() >= 20) {
    // The maps that came are stored until they are cleared, which takes their time with them.
    std::printf("  maps download failed at %s UTC: %s; %s\n", partly.substr(0, 19).c_str(), partly.substr(20).c_str(),
                Text(location, u"ImageDownloadTimeStamp").empty() ? "none is stored" : "the others are stored");
  }
}

// Whether the location's last download failed anywhere: a kind that stored nothing, or maps of
// which only some came.
bool AnyFailure(HKEY location) {
  for (const StoredKind& k : kStoredKinds)
    if (Failed(location, k.failure)) return true;
  return Text(location, kMapsPartlyFailed).size() >= 20;
}

bool TemplateInstalled(const std::string& file) {
  if (file.empty()) return false;
  std::u16string name;
  if (!nvtext::FromUtf8Strict(file, &name)) return false;
  std::u16string path = name.find(u'\\') != std::u16string::npos
                            ? name
                            : std::u16string(kInstallFolder) + u"\\templates\\" + name;
  DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The template a location's forecast or current conditions would be read with, or "".
std::string ForecastTemplate(HKEY h) {
  return Text(h, u"ForecastSource") == std::to_string(kOwnForecastTemplate)
             ? Text(h, u"CWFFFilename")
             : Narrow(kDefaultForecastTemplate);
}

std::string ConditionsTemplate(HKEY h) {
  return Text(h, u"CurrentConditionsSource") == std::to_string(kOwnConditionsTemplate)
             ? Text(h, u"CWFCFilename")
             : std::string();
}

// The updater keeps apart the stamp of a download's progress (LastDownloadTimeStamp, moved by
// every run, also one that could not connect) and the outcome of its connection: the last run
// that had one, and "YYYY/MM/DD hh:mm:ss why" while the latest had none.
const char16_t kLastConnected[] = u"LastConnectedDownloadTimeStamp";
const char16_t kConnectionFailure[] = u"DownloadConnectionFailure";
// When the person last stopped a download that was running (the menu's "Stop downloads"), until
// the next download gets under way; and when a location's weather was last cleared.
const char16_t kStoppedByPerson[] = u"DownloadStoppedByPerson";
const char16_t kWeatherCleared[] = u"WeatherClearedTimeStamp";

// What the device says of a location that holds no weather yet although nothing was recorded
// against it: whether it could be downloaded as it stands.
std::string NeverDownloaded(HKEY location) {
  std::string text = "never downloaded";
  std::string forecast = ForecastTemplate(location);
  std::string conditions = ConditionsTemplate(location);
  if (!TemplateInstalled(forecast) && !TemplateInstalled(conditions)) {
    text += "; no template (" + std::string(forecast.empty() ? "none named" : forecast) +
            " is not in \\program files\\quelmor\\nimbova\\templates)";
  }
  HKEY platform = nullptr;
  std::string network;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, KEY_READ, &platform) == ERROR_SUCCESS) {
    network = Text(platform, u"Network");
    RegCloseKey(platform);
  }
  if (network == "disconnected") text += "; the device has no connection (HKLM\\Platform Network)";
  return text;
}

// Why a location holds nothing: the latest of what the programs recorded (a download of it that
// failed, a download that had no connection, its weather cleared, a download the person
// stopped), each with its time; a reason is given only where one was recorded.
std::string WhyNothing(HKEY product, HKEY location) {
  std::string latest;
  std::string why;
  bool endedByAStop = false;
  auto consider = [&](const std::string& recorded, const std::string& what) {
    if (recorded.size() < 19) return;
    const std::string when = recorded.substr(0, 19);
    // The stamps read "YYYY/MM/DD hh:mm:ss": as texts they sort as times.
    if (when <= latest) return;
    latest = when;
    why = what + " at " + when + " UTC (" + Age(when) + ")";
    endedByAStop = recorded.find("the download was stopped") != std::string::npos;
  };
  for (const StoredKind& k : kStoredKinds) {
    if (Failed(location, k.failure)) consider(Text(location, k.failure), "its last download failed");
  }
  consider(Text(product, kConnectionFailure), "the last download had no connection");
  consider(Text(location, kWeatherCleared), "its weather was cleared");
  // A download the person stopped fails a moment after the stop was recorded, saying it was
  // stopped (the next download forgets the stop): that failure is the stop's, which is told.
  const std::string stop = Text(product, kStoppedByPerson);
  if (endedByAStop) latest.clear();
  consider(stop, "the download was stopped by the person");
  return why.empty() ? NeverDownloaded(location) : why;
}

// What a location holds: the kinds its last download stored, each with its time and age, and
// whether an earlier download stored a kind whose last one failed.
struct Holding {
  std::string stored;
  bool earlier = false;
  bool any = false;
};

Holding Held(HKEY location) {
  Holding held;
  for (const StoredKind& k : kStoredKinds) {
    const std::string stamp = Text(location, k.stamp);
    if (stamp.empty()) continue;
    held.any = true;
    // A kind whose last download failed is told by its failure line, with the age of what an
    // earlier one stored: "stored" is only what the last download stored.
    if (Failed(location, k.failure)) {
      held.earlier = true;
      continue;
    }
    held.stored += std::string(held.stored.empty() ? "" : ", ") + Stamped(k.kind, stamp);
  }
  return held;
}

// One line per location; true when it holds a download. connectionFailed: the latest download
// had no connection, so nothing stored is its.
bool Report(HKEY product, int number, const std::string& code, bool connectionFailed) {
  HKEY location = nullptr;
  std::u16string code16;
  nvtext::FromUtf8Strict(code, &code16);
  if (RegOpenKeyExW(product, code16.c_str(), 0, KEY_READ, &location) != ERROR_SUCCESS) {
    location = nullptr;
  }
  std::string name = Text(location, u"CityName");
  std::printf("location %d %s%s: ", number, code.c_str(), name.empty() ? "" : (" " + name).c_str());
  // The location's result as the updater wrote it, told beside what is stored.
  const bool result = Text(location, u"DownloadResult") == std::to_string(kDownloadStored);
  const Holding held = Held(location);
  const std::string what = held.stored.empty() ? "its records" : held.stored;
  if (!held.any && !result) {
    std::printf("nothing stored: %s\n", WhyNothing(product, location).c_str());
  } else if (held.stored.empty() && held.earlier) {
    std::printf("the last download stored nothing; what is shown is from an earlier one\n");
  } else if (connectionFailed) {
    std::printf("the last download had no connection; what is shown is from an earlier one: %s\n",
                what.c_str());
  } else if (result && !AnyFailure(location)) {
    // The updater's mark says its records were stored; it is told only where nothing failed.
    std::printf("stored %s (result %u)\n", what.c_str(), static_cast<unsigned>(kDownloadStored));
  } else {
    std::printf("stored %s\n", what.c_str());
  }
  ReportFailures(location);
  if (location) RegCloseKey(location);
  return held.any || result;
}

void TellWhereTheLogIs(HKEY product) {
  std::string debug = Text(product, u"Debug");
  std::string folder = Text(product, u"DebugFolder");
  if (folder.empty()) folder = "\\";
  if (folder.back() != '\\') folder.push_back('\\');
  std::u16string log;
  nvtext::FromUtf8Strict(folder + "NV_upd.txt", &log);
  if (debug.empty() || debug == "0") {
    std::printf("log: off (set HKCU\\SOFTWARE\\Quelmor\\Nimbova Debug, a DWORD, to 1)\n");
  } else {
    std::printf("log: %s (nvdevice log shows it)\n", nvfs::MapPath(log.c_str()).c_str());
  }
}

// The latest download's connection failure, when it had one: one line, with when and why.
void ReportConnectionFailure(HKEY product) {
  const std::string failure = Text(product, kConnectionFailure);
  if (failure.size() < 20) return;
  const std::string why = failure.size() > 20 ? failure.substr(20) : std::string("unknown");
  std::printf("connection failed at %s UTC: %s; nothing was downloaded\n", failure.substr(0, 19).c_str(),
              why.c_str());
}

// The latest earthquake download, when it stored nothing: one line, with when and why, and the
// age of the quakes an earlier one stored.
void ReportEarthquakeFailure(HKEY product) {
  const std::string failure = Text(product, u"EarthquakeDownloadFailure");
  if (failure.size() < 20) return;
  const std::string why = failure.size() > 20 ? failure.substr(20) : std::string("unknown");
  HKEY quakes = nullptr;
  if (RegOpenKeyExW(product, u"Earthquakes", 0, KEY_READ, &quakes) != ERROR_SUCCESS) quakes = nullptr;
  const std::string stored = Text(quakes, u"EarthquakeDownloadTimeStamp");
  if (quakes) RegCloseKey(quakes);
  std::printf("earthquakes download failed at %s UTC: %s; %s\n", failure.substr(0, 19).c_str(), why.c_str(),
              stored.empty() ? "none is stored"
                             : ("the ones shown are from " + stored + " UTC (" + Age(stored) + ")").c_str());
}

// "last download": the last one that connected. A device whose updater never recorded a
// connection shows the progress stamp, as before.
void ReportLastDownload(HKEY product) {
  std::string last = Text(product, kLastConnected);
  if (last.empty() && Text(product, kConnectionFailure).empty()) last = Text(product, u"LastDownloadTimeStamp");
  if (!last.empty()) std::printf("last download: %s UTC\n", last.c_str());
}

}  // namespace

int Status(int argc, char**) {
  if (argc != 0) return Usage();
  HKEY product = nullptr;
  std::string failure;
  // A registry that cannot be read is no device without locations.
  if (!OpenProductKey(&product, &failure)) return Fail(failure);
  const bool connectionFailed = !Text(product, kConnectionFailure).empty();
  int locations = 0;
  int stored = 0;
  for (int n = 1;; ++n) {
    std::string value = "CityCode" + std::to_string(n);
    std::u16string value16(value.begin(), value.end());
    std::string code = Text(product, value16.c_str());
    if (code.empty()) break;
    ++locations;
    stored += Report(product, n, code, connectionFailed) ? 1 : 0;
  }
  ReportConnectionFailure(product);
  ReportEarthquakeFailure(product);
  ReportLastDownload(product);
  TellWhereTheLogIs(product);
  if (product) RegCloseKey(product);
  if (locations == 0) return Fail("the device has no locations");
  if (stored == 0) return Fail("no location could be updated");
  return 0;
}

}  // namespace nvdevice
