#include "settings/records/AllOptions.h"

#include <cstring>

#include "core/base/ProgramEnvironment.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "settings/records/LanguageIdRecord.h"
#include "updater/engine/download/DownloadOptions.h"
#include "platform/text/wtext.h"

DWORD g_NotificationOptions = NV_NOTIFICATION_OPTIONS_DEFAULT;

namespace {

// What the GPS options held when last loaded or saved by this program.
struct GpsState {
  DWORD options = 0;
  double longitude = 0.0;
  double latitude = 0.0;
  double elevation = -1000.0;
  std::u16string port;
  SYSTEMTIME time = {};
};

GpsState g_GpsAtLoad;
bool g_DownloadOptionsChanged = false;

GpsState CurrentGps() {
  GpsState state;
  state.options = g_GPSOptions.m_GPSOptions;
  state.longitude = g_GPSOptions.m_GPSLongitude;
  state.latitude = g_GPSOptions.m_GPSLatitude;
  state.elevation = g_GPSOptions.m_GPSElevation;
  if (g_GPSOptions.m_GPSCommsPort.GetText()) state.port = g_GPSOptions.m_GPSCommsPort.GetText();
  state.time = g_GPSOptions.m_GPSTimeStamp;
  return state;
}

bool SameGps(const GpsState& a, const GpsState& b) {
  return a.options == b.options && a.longitude == b.longitude && a.latitude == b.latitude &&
         a.elevation == b.elevation && a.port == b.port &&
         memcmp(&a.time, &b.time, sizeof a.time) == 0;
}

void LoadNotificationOptions(CSettingsFile* file) {
  DWORD value = 0;
  if (ReadSettingDword(file, NV_NOTIFICATIONS_KEY, u"Options", &value)) {
    g_NotificationOptions = value;
    return;
  }
  g_NotificationOptions = NV_NOTIFICATION_OPTIONS_DEFAULT;
  (void)WriteSettingDword(nullptr, NV_NOTIFICATIONS_KEY, u"Options", g_NotificationOptions);
}

}  // namespace

void LoadAllOptions(CSettingsFile* file) {
  g_BaseOptions.Load(file);
  g_NimbovaOptionsIcons.m_StoreFallbackChoices = true;
  g_NimbovaOptionsIcons.Load(file);
  if (!file) g_DataPaths.Load();
  g_DownloadOptions.LoadDownloadOptions();
  g_UnitSettings.Load(file);
  g_NVUpdateOptions.Load(file);
  g_GPSOptions.Load(file);
  LoadNotificationOptions(file);
  g_GpsAtLoad = CurrentGps();
}

void SaveAllOptions(CSettingsFile* file) {
  g_BaseOptions.Save(file);
  g_NimbovaOptionsIcons.Save(file);
  g_DownloadOptions.Save(file);
  g_UnitSettings.Save(file);
  g_NVUpdateOptions.Save(file);
  g_GPSOptions.Save(file);
  (void)WriteSettingDword(file, NV_NOTIFICATIONS_KEY, u"Options", g_NotificationOptions);
  if (!file) {
    g_GpsAtLoad = CurrentGps();
    g_DownloadOptionsChanged = false;
  }
}

void MarkDownloadOptionsChanged() { g_DownloadOptionsChanged = true; }

void SaveChangedRecordsAtExit() {
  if (!SameGps(CurrentGps(), g_GpsAtLoad)) {
    g_GPSOptions.Save(nullptr);
    g_GpsAtLoad = CurrentGps();
  }
  if (g_DownloadOptionsChanged) {
    g_DownloadOptions.Save(nullptr);
    g_DownloadOptionsChanged = false;
  }
  if (g_LanguageIdRecord.IsChanged()) g_LanguageIdRecord.Save();
}
