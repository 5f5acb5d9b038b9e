// The save side of the update options: only the settings program writes the record whole.
#include "core/options/NVUpdateOptions.h"

#include "core/registry/Registry.h"
#include "core/registry/UpdateKeys.h"
#include "core/text/TextHelpers.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

const LPCWSTR kUpdateKey = NV_UPDATE_KEY;
const LPCWSTR kCellularKey = NV_UPDATE_CELLULAR_KEY;
const LPCWSTR kOtherKey = NV_UPDATE_OTHER_KEY;

void WriteTimeOfDay(CSettingsFile* file, LPCWSTR key, LPCWSTR name, const SYSTEMTIME& time) {
  WCHAR text[16];
  swprintf(text, 16, u"%02d:%02d:%02d", time.wHour, time.wMinute, time.wSecond);
  (void)WriteSettingString(file, key, name, text);
}

void WriteWindow(CSettingsFile* file, LPCWSTR key, const SYSTEMTIME& start,
                 const SYSTEMTIME& end) {
  WriteTimeOfDay(file, key, u"StartUpdate", start);
  WriteTimeOfDay(file, key, u"EndUpdate", end);
}

// Expiry values below 15 are read back as hours, so a minute count there cannot be kept.
int RaisedExpiry(int minutes) { return minutes >= 1 && minutes < 15 ? 15 : minutes; }

void ReplaceText(WCHAR** field, LPCWSTR name, LPCWSTR text) {
  delete[] *field;
  *field = CopyText(text ? text : u"").release();
  if (text)
    (void)WriteSettingString(nullptr, kCellularKey, name, text);
  else
    (void)RegClearValue(HKEY_CURRENT_USER, kCellularKey, name);
}

}  // namespace

void CNVUpdateOptions::Save(CSettingsFile* file) const {
  (void)WriteSettingDword(file, kUpdateKey, u"UpdateType", m_UpdateType);
  SaveValues(file);
  WriteWindow(file, kCellularKey, m_StartUpdateCellular, m_EndUpdateCellular);
  WriteWindow(file, kOtherKey, m_StartUpdateOther, m_EndUpdateOther);
  if (m_IfRequiredConnectUsingThisConnection)
    (void)WriteSettingString(file, kCellularKey, u"IfRequiredConnectUsingThisConnection",
                             m_IfRequiredConnectUsingThisConnection);
  if (m_OnlyConnectUsingThisProvider && m_OnlyConnectUsingThisProvider[0])
    (void)WriteSettingString(file, kCellularKey, u"OnlyConnectUsingThisProvider",
                             m_OnlyConnectUsingThisProvider);
  else
    (void)RegClearValue(HKEY_CURRENT_USER, kCellularKey, u"OnlyConnectUsingThisProvider");
}

void CNVUpdateOptions::SetUpdateOnNetworkChange(bool on) { SetBit(NV_UPDATE_ON_NETWORK_CHANGE, on); }
void CNVUpdateOptions::SetUpdateAfterActiveSync(bool on) { SetBit(NV_UPDATE_AFTER_ACTIVESYNC, on); }
void CNVUpdateOptions::SetIgnoreCellular(bool on) { SetBit(NV_UPDATE_IGNORE_CELLULAR, on); }
void CNVUpdateOptions::SetScheduledMode(bool on) { SetBit(NV_UPDATE_SCHEDULED_MODE, on); }
void CNVUpdateOptions::SetPCNetworkAllowed(bool on) { SetBit(NV_UPDATE_DESKTOP_PASSTHROUGH, on); }
void CNVUpdateOptions::SetConnectionManagerEnabled(bool on) {
  SetBit(NV_UPDATE_CONNECTION_MANAGER_DISABLED, !on);
}
void CNVUpdateOptions::SetForcePower(bool on) { SetBit(NV_UPDATE_FORCE_POWER, on); }

void CNVUpdateOptions::SetUpdateRate(int minutes, bool cellular) {
  (cellular ? m_UpdateRateCellular : m_UpdateRateOther) = minutes;
  Save(nullptr);
}

void CNVUpdateOptions::SetImageUpdateRate(int minutes, bool cellular) {
  (cellular ? m_ImageUpdateRateCellular : m_ImageUpdateRateOther) = minutes;
  Save(nullptr);
}

void CNVUpdateOptions::SetForecastUpdateRate(int minutes, bool cellular) {
  (cellular ? m_ForecastUpdateRateCellular : m_ForecastUpdateRateOther) = minutes;
  Save(nullptr);
}

void CNVUpdateOptions::SetHistoricalUpdateRate(int minutes, bool cellular) {
  (cellular ? m_HistoricalUpdateRateCellular : m_HistoricalUpdateRateOther) = minutes;
  Save(nullptr);
}

void CNVUpdateOptions::SetEarthquakesUpdateRate(int minutes, bool cellular) {
  (cellular ? m_EarthquakesUpdateRateCellular : m_EarthquakesUpdateRateOther) = minutes;
  Save(nullptr);
}

void CNVUpdateOptions::SetStartUpdate(const SYSTEMTIME& time, bool cellular) {
  (cellular ? m_StartUpdateCellular : m_StartUpdateOther) = time;
  Save(nullptr);
}

void CNVUpdateOptions::SetEndUpdate(const SYSTEMTIME& time, bool cellular) {
  (cellular ? m_EndUpdateCellular : m_EndUpdateOther) = time;
  Save(nullptr);
}

void CNVUpdateOptions::SetFailedUpdateWaitTime(int minutes) {
  m_FailedUpdateWaitTime = minutes;
  Save(nullptr);
}

void CNVUpdateOptions::SetUpdatesCheck(bool on) {
  m_UpdatesCheck = on;
  Save(nullptr);
}

void CNVUpdateOptions::SetExpireCurrentConditions(int minutes) {
  m_ExpireCurrentConditions = RaisedExpiry(minutes);
  Save(nullptr);
}

void CNVUpdateOptions::SetExpireImages(int minutes) {
  m_ExpireImages = RaisedExpiry(minutes);
  Save(nullptr);
}

void CNVUpdateOptions::SetExpireEarthquakes(int days) {
  m_ExpireEarthquakes = days;
  Save(nullptr);
}

void CNVUpdateOptions::SetIfRequiredConnectUsingThisConnection(LPCWSTR text) {
  ReplaceText(&m_IfRequiredConnectUsingThisConnection, u"IfRequiredConnectUsingThisConnection",
              text);
}

void CNVUpdateOptions::SetOnlyConnectUsingThisProvider(LPCWSTR text) {
  ReplaceText(&m_OnlyConnectUsingThisProvider, u"OnlyConnectUsingThisProvider", text);
}
