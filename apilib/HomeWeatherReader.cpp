#include "apilib/HomeWeatherReader.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/astronomy/DayOrNight.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/StoredValues.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/signalling/UpdaterStart.h"
#include "core/signalling/Verify.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/time/RegistryTimeStamp.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/key_reads.h"
#include "platform/text/wtext.h"

namespace {

const WCHAR kForecastStamp[] = u"ForecastDownloadTimeStamp";
const WCHAR kCurrentStamp[] = u"CurrentConditionsDownloadTimeStamp";
const WCHAR kImageStamp[] = u"ImageDownloadTimeStamp";
// Locations tried after the home location: "CityCode0" to "CityCode39".
const int kLastLocationTried = 39;
// Data is nearly due this many seconds before its update rate has passed.
const unsigned kWarningSeconds = 300;
// The home location's index: one a list can hold, else the first.
const CStoredNumber& HomeCity() {
  static const CStoredNumber value = {NV_REGISTRY_KEY, u"HomeCity", StoredKind::kInt, 0, 0,
                                      MAX_LOCATIONS - 1, StoredOutside::kDefault, nullptr};
  return value;
}

// A REG_SZ value of the key read as a number, as the location record reads it (ParseLong): false
// when missing, not a number or beyond a LONG, which the scanner's "%ld" would wrap into another
// number (an AutoUpdate of 4294967297 into 1, where every program reads the location as off).
bool ReadNumberText(LPCWSTR key, LPCWSTR name, long* value) {
  std::u16string text;
  LONG number = 0;
  if (!RegReadUserString(nullptr, key, name, &text) || !ParseLong(text.c_str(), &number))
    return false;
  *value = number;
  return true;
}

// A REG_SZ value read as a double; 0.0 when missing, unreadable or beyond a double.
double ReadDoubleText(LPCWSTR key, LPCWSTR name) {
  std::u16string text;
  double value = 0.0;
  if (!RegReadUserString(nullptr, key, name, &text) || !ParseDouble(text.c_str(), &value))
    return 0.0;
  return value;
}

}  // namespace

CHomeWeatherReader::CHomeWeatherReader(LPCWSTR installFolder)
    : m_LoadTime(),
      m_FirstDay(),
      m_LastDay(),
      m_Sunrise(),
      m_Sunset(),
      m_SolarNoon(),
      m_Latitude(0.0),
      m_Longitude(0.0),
      m_Zone{-1, false, 0.0f},
      m_SelectedIconSet(nullptr),
      m_LastRequestedWidth(0),
      m_LastRequestedHeight(0),
      m_Loaded(false) {
  m_InstallFolder.Set(installFolder ? installFolder : u"");
  InitImagingFactory();
}

CHomeWeatherReader::~CHomeWeatherReader() {
  ClearData();
  ReleaseImagingFactory();
}

void CHomeWeatherReader::ClearData() {
  m_ForecastList.Clear();
  m_LoadTime = SYSTEMTIME();
  m_FirstDay = SYSTEMTIME();
  m_LastDay = SYSTEMTIME();
  m_Loaded = false;
}

bool CHomeWeatherReader::IsStampNewerThanLoad(LPCWSTR name) const {
  if (m_LocationKey.IsEmpty()) return false;
  SYSTEMTIME stamp = {};
  if (!RegReadUserTimeStamp(nullptr, m_LocationKey, name, &stamp)) return false;
  return DiffHours(&stamp, &m_LoadTime) > 0;
}

void CHomeWeatherReader::Refresh() {
  // The programs that load the library have no use for the other locations: its first call
  // reads the home location's key alone, whatever their number, not the tree of them all.
  nvreg::KeyByKeyReads keyByKey;
  if (m_Loaded && (IsStampNewerThanLoad(kForecastStamp) || IsStampNewerThanLoad(kCurrentStamp)))
    m_Loaded = false;
  if (m_Loaded) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    const double hours = DiffHours(&now, &m_LoadTime);
    if (hours > 1.0 || hours < 0) m_Loaded = false;
  }
  if (m_Loaded) return;
  ClearData();
  DetectScreenDpi();
  if (GetLanguageId() == 0) LoadLanguageId();
  DataPaths().Load();
  (void)NimbovaOptionsIcons().Load(nullptr);
  (void)NVUpdateOptions().Load(nullptr);
  (void)UnitSettings().Load(nullptr);
  (void)FindUpdatedLocation((int)HomeCity().Read(nullptr) + 1);
  (void)LoadWeatherData();
  if (const CWeatherRecord* first = m_ForecastList.FindFirstDay(nullptr)) m_FirstDay = first->Time;
  if (m_ForecastList.GetCount() > 0)
    m_LastDay = m_ForecastList.GetRecord(m_ForecastList.GetCount() - 1)->Time;
  CheckStaleness();
  // Also without data, so that a failed search is repeated only after new data or an hour.
  m_Loaded = true;
}

bool CHomeWeatherReader::GetLocationKey(int number) {
  WCHAR name[32];
  swprintf(name, 32, u"CityCode%d", number);
  std::u16string code;
  if (!RegReadUserString(nullptr, NV_REGISTRY_KEY, name, &code) || code.empty()) return false;
  m_LocationKey.Format(u"%s\\%s", NV_REGISTRY_KEY, code.c_str());
  long autoUpdate = 0;
  if (!ReadNumberText(m_LocationKey, u"AutoUpdate", &autoUpdate)) return false;
  return autoUpdate > 0;
}

bool CHomeWeatherReader::FindUpdatedLocation(int first) {
  if (GetLocationKey(first)) return true;
  for (int number = 0; number <= kLastLocationTried; ++number) {
    if (GetLocationKey(number)) return true;
  }
  return false;
}

bool CHomeWeatherReader::LoadWeatherData() {
  long autoUpdate = 0;
  if (m_LocationKey.IsEmpty() || !ReadNumberText(m_LocationKey, u"AutoUpdate", &autoUpdate) ||
      autoUpdate <= 0)
    return false;
  m_ForecastList.LoadFromRegistry(m_LocationKey, u"WD", false, nullptr);
  DWORD station = 0;
  if (!RegReadUserDword(nullptr, m_LocationKey, u"ActiveICAOStation", &station)) station = 0;
  (void)m_StationRecord.Load(m_LocationKey, (int)station);
  GetSystemTime(&m_LoadTime);
  return true;
}

bool CHomeWeatherReader::IsKindDue(const SYSTEMTIME& now, LPCWSTR sourceName, LPCWSTR stampName,
                                   int rate, int expiry) const {
  if (sourceName) {
    DWORD source = 2;
    if (!RegReadUserDword(nullptr, m_LocationKey, sourceName, &source)) source = 2;
    if (source == 0) return false;
  }
  SYSTEMTIME stamp = {};
  if (!RegReadUserTimeStamp(nullptr, m_LocationKey, stampName, &stamp)) return false;
  const int level = GetDataAgeLevel(now, stamp, (unsigned)rate, (unsigned)expiry, kWarningSeconds);
  return level >= AGE_LEVEL_NEARLY_DUE && level <= AGE_LEVEL_TOO_OLD;
}

bool CHomeWeatherReader::HasImages() const {
  DWORD maps = 0;
  if (RegReadUserDword(nullptr, m_LocationKey, u"NumberOfMaps", &maps)) return (LONG)maps > 0;
  long count = 0;
  return ReadNumberText(m_LocationKey, u"NumberOfMaps", &count) && count > 0;
}

void CHomeWeatherReader::CheckStaleness() {
  if (m_LocationKey.IsEmpty()) return;
  SYSTEMTIME now;
  GetSystemTime(&now);
  const CNVUpdateOptions& options = NVUpdateOptions();
  const bool due =
      IsKindDue(now, u"CurrentConditionsSource", kCurrentStamp, options.GetUpdateRate(),
                options.GetExpireCurrentConditions()) ||
      IsKindDue(now, u"ForecastSource", kForecastStamp, options.GetForecastUpdateRate(), 0) ||
      (HasImages() && IsKindDue(now, nullptr, kImageStamp, options.GetImageUpdateRate(),
                                options.GetExpireImages()));
  if (due) StartUpdaterIfIdle();
}

void CHomeWeatherReader::StartUpdaterIfIdle() {
  if (IsMarkerHeld(NV_UPDATER_DOWNLOAD_MARKER)) return;
  SYSTEMTIME local;
  GetLocalTime(&local);
  if (NVUpdateOptions().ClampToUpdateWindow(&local)) return;
  // The updater of this library's own installation, whatever the registry says.
  (void)StartUpdaterInFolder(m_InstallFolder.GetText(), UpdaterSwitch::kAutomaticDownload);
}

void CHomeWeatherReader::SelectIconSet(const SIZE* size) {
  // The choice holds for the same size in both dimensions.
  if (m_SelectedIconSet && (!size || ((unsigned)size->cx == m_LastRequestedWidth &&
                                      (unsigned)size->cy == m_LastRequestedHeight)))
    return;
  CIconSet* set = CNimbovaOptionsIcons::GetIconSet(NV_ICON_SIZE_SMALL);
  if (size && size->cx > 0 && set && set->GetSize() != size->cx) {
    set = FindIconSetForSize(&NimbovaOptionsIcons(), size->cx, true);
    if (!set) set = FindIconSetForSize(&NimbovaOptionsIcons(), size->cx, false);
  }
  if (!set) {
    (void)m_OwnIconSet.Locate(ScreenDpi().highRes ? u"Default" : u"Tiny", false);
    set = &m_OwnIconSet;
  }
  m_SelectedIconSet = set;
  if (size) {
    m_LastRequestedWidth = (unsigned)size->cx;
    m_LastRequestedHeight = (unsigned)size->cy;
  } else {
    m_LastRequestedWidth = m_LastRequestedHeight = (unsigned)set->GetSize();
  }
}

CIconSet* CHomeWeatherReader::GetFoundIconSet() const {
  return m_SelectedIconSet && m_SelectedIconSet->IsLocated() ? m_SelectedIconSet : nullptr;
}

CIconSet* FindIconSetForSize(CNimbovaOptionsIcons* icons, int width, bool exact) {
  (void)icons;
  CIconSet* best = nullptr;
  for (int index = NV_ICON_SIZE_SMALL; index <= NV_ICON_SIZE_LARGEST; ++index) {
    CIconSet* set = CNimbovaOptionsIcons::GetIconSet(index);
    if (!set || !set->IsLocated()) continue;
    if (exact) {
      if (set->GetSize() == width) return set;
    } else if (set->GetSize() <= width && (!best || set->GetSize() > best->GetSize())) {
      best = set;
    }
  }
  return exact ? nullptr : best;
}

void CHomeWeatherReader::ShiftByTimezone(SYSTEMTIME* time) const {
  LocationZoneUtcToLocal(m_Zone, time);
}

void CHomeWeatherReader::ReadPosition() {
  m_Longitude = m_LocationKey.IsEmpty() ? 0.0 : ReadDoubleText(m_LocationKey, u"Longitude");
  m_Latitude = m_LocationKey.IsEmpty() ? 0.0 : ReadDoubleText(m_LocationKey, u"Latitude");
  double offset = m_LocationKey.IsEmpty() ? 0.0 : ReadDoubleText(m_LocationKey, u"Timezone");
  // The ranges the location record reads them through, so that the library's sun times agree.
  (void)CheckStoredReal(u"Longitude", -kMaxLongitude, kMaxLongitude, 0.0, &m_Longitude);
  (void)CheckStoredReal(u"Latitude", -kMaxLatitude, kMaxLatitude, 0.0, &m_Latitude);
  (void)CheckStoredReal(u"Timezone", -kMaxTimezoneHours, kMaxTimezoneHours, 0.0, &offset);
  m_Zone.offsetHours = (float)offset;
  long number = -1;
  m_Zone.timeZoneId = !m_LocationKey.IsEmpty() && ReadNumberText(m_LocationKey, u"TimeZoneID", &number)
                          ? (int)number
                          : -1;
  number = 0;
  m_Zone.setByHand = !m_LocationKey.IsEmpty() &&
                     ReadNumberText(m_LocationKey, u"ManualTimezone", &number) && number != 0;
}

void CHomeWeatherReader::ComputeSunTimes(const SYSTEMTIME& date) {
  CalculateLocalSunTimes(m_Latitude, m_Longitude, LocationZoneOffsetOnDate(m_Zone, date), date,
                         &m_Sunrise, &m_Sunset, &m_SolarNoon);
}

bool CHomeWeatherReader::IsDaytime(const SYSTEMTIME* utcTime) {
  NV_VERIFY(utcTime != nullptr);
  if (!utcTime) return true;
  // The current home location and the date asked, every time: a location or date changed
  // since the last call must not answer with the sun of another.
  {
    nvreg::KeyByKeyReads keyByKey;
    ReadPosition();
  }
  SYSTEMTIME t = *utcTime;
  ShiftByTimezone(&t);
  ComputeSunTimes(t);
  // The suite's one rule, so that the library and the programs show the same icon.
  return IsDaytimeAt(m_Latitude, t, m_Sunrise, m_Sunset, m_SolarNoon);
}

WCHAR* CHomeWeatherReader::DuplicateText(LPCWSTR text) {
  if (!text) return nullptr;
  const size_t length = wcslen(text);
  WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
  if (!copy) return nullptr;
  memcpy(copy, text, (length + 1) * sizeof(WCHAR));
  return copy;
}
