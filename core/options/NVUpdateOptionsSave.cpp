// The save side of the update options: the whole record (an export, an import) and the setters,
// each of which stores its one value.
#include "core/options/NVUpdateOptions.h"

#include "core/registry/Registry.h"
#include "core/registry/UpdateKeys.h"
#include "core/settings/OptionsPatch.h"
#include "core/log/DebugLog.h"
#include "core/text/TextHelpers.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// Writes the update options in two ways: Save puts out the whole record at once, while each setter
// hands on just its own value, so that other values stay as stored. The numbers go through a
// shared table, the window times and the two connection texts through the helpers here. When one
// of these helpers cannot store its value, that is only logged, and the member keeps the new
// value.
const LPCWSTR kUpdateKey = NV_UPDATE_KEY;
const LPCWSTR kCellularKey = NV_UPDATE_CELLULAR_KEY;
const LPCWSTR kOtherKey = NV_UPDATE_OTHER_KEY;

// Keeps the time of day alone, zero-padded: 7:05:09 becomes "07:05:09". The date and the
// milliseconds are dropped.
std::u16string TimeOfDayText(const SYSTEMTIME& time) {
  WCHAR text[16];
  swprintf(text, 16, u"%02d:%02d:%02d", time.wHour, time.wMinute, time.wSecond);
  return text;
}

void WriteTimeOfDay(CSettingsFile* file, LPCWSTR key, LPCWSTR name, const SYSTEMTIME& time) {
  (void)WriteSettingString(file, key, name, TimeOfDayText(time).c_str());
}

// The patch names one value, so the other end of the window stays as stored. The setter has
// already changed its member by then and does not take it back on failure.
void StoreTimeOfDay(bool cellular, LPCWSTR name, const SYSTEMTIME& time) {
  COptionsPatch patch;
  patch.Text(cellular ? kCellularKey : kOtherKey, name, TimeOfDayText(time).c_str());
  if (!StoreOptionsPatch(patch)) LogMessage(u"CNVUpdateOptions - ERROR - %s not stored", name);
}

void WriteWindow(CSettingsFile* file, LPCWSTR key, const SYSTEMTIME& start,
                 const SYSTEMTIME& end) {
  // Both keys use the same two value names, so the key alone tells the cellular window from the
  // other one.
  WriteTimeOfDay(file, key, u"StartUpdate", start);
  WriteTimeOfDay(file, key, u"EndUpdate", end);
}

// Expiry values below 15 are read back as hours, so a minute count there cannot be kept.
int RaisedExpiry(int minutes) { return minutes >= 1 && minutes < 15 ? 15 : minutes; }

// The text must not point into the field's own buffer, which is freed before the copy is made.
// After a null text the field owns an empty text and is not null. With emptyRemoves false an empty
// text is stored as it is, and only null removes the value.
void ReplaceText(WCHAR** field, LPCWSTR name, LPCWSTR text, bool emptyRemoves) {
  delete[] *field;
  *field = CopyText(text ? text : u"").release();
  COptionsPatch patch;
  // A null text removes the value, and so does an empty provider: none is required then.
  patch.Text(kCellularKey, name, text && (text[0] || !emptyRemoves) ? text : nullptr);
  if (!StoreOptionsPatch(patch)) LogMessage(u"CNVUpdateOptions - ERROR - %s not stored", name);
}

}  // namespace

// The results of the writes are dropped, so one failed write does not stop those after it and the
// caller is not told.
void CNVUpdateOptions::Save(CSettingsFile* file) const {
  (void)WriteSettingDword(file, kUpdateKey, u"UpdateType", m_UpdateType);
  SaveValues(file);
  WriteWindow(file, kCellularKey, m_StartUpdateCellular, m_EndUpdateCellular);
  WriteWindow(file, kOtherKey, m_StartUpdateOther, m_EndUpdateOther);
  // A null text is skipped, but an empty one is written.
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
  // The pointer to member tells StoreNumber which field is meant; the connection kind only picks
  // between the two.
  StoreNumber(cellular ? &CNVUpdateOptions::m_UpdateRateCellular : &CNVUpdateOptions::m_UpdateRateOther, minutes);
}

void CNVUpdateOptions::SetImageUpdateRate(int minutes, bool cellular) {
  StoreNumber(cellular ? &CNVUpdateOptions::m_ImageUpdateRateCellular : &CNVUpdateOptions::m_ImageUpdateRateOther, minutes);
}

void CNVUpdateOptions::SetForecastUpdateRate(int minutes, bool cellular) {
  StoreNumber(cellular ? &CNVUpdateOptions::m_ForecastUpdateRateCellular : &CNVUpdateOptions::m_ForecastUpdateRateOther, minutes);
}

void CNVUpdateOptions::SetHistoricalUpdateRate(int minutes, bool cellular) {
  StoreNumber(cellular ? &CNVUpdateOptions::m_HistoricalUpdateRateCellular : &CNVUpdateOptions::m_HistoricalUpdateRateOther, minutes);
}

void CNVUpdateOptions::SetEarthquakesUpdateRate(int minutes, bool cellular) {
  StoreNumber(cellular ? &CNVUpdateOptions::m_EarthquakesUpdateRateCellular : &CNVUpdateOptions::m_EarthquakesUpdateRateOther, minutes);
}

// The member takes the whole time, date included, but only its time of day is stored.
void CNVUpdateOptions::SetStartUpdate(const SYSTEMTIME& time, bool cellular) {
  (cellular ? m_StartUpdateCellular : m_StartUpdateOther) = time;
  StoreTimeOfDay(cellular, u"StartUpdate", time);
}

// The end is not checked against the start: 22:00 to 06:00 is a valid window that runs through
// midnight.
void CNVUpdateOptions::SetEndUpdate(const SYSTEMTIME& time, bool cellular) {
  (cellular ? m_EndUpdateCellular : m_EndUpdateOther) = time;
  StoreTimeOfDay(cellular, u"EndUpdate", time);
}

void CNVUpdateOptions::SetFailedUpdateWaitTime(int minutes) {
  StoreNumber(&CNVUpdateOptions::m_FailedUpdateWaitTime, minutes);
}

void CNVUpdateOptions::SetExpireCurrentConditions(int minutes) {
  // A 10 is stored as 15, since it would otherwise be read back as 10 hours; 0 passes unchanged.
  StoreNumber(&CNVUpdateOptions::m_ExpireCurrentConditions, RaisedExpiry(minutes));
}

void CNVUpdateOptions::SetExpireImages(int minutes) {
  StoreNumber(&CNVUpdateOptions::m_ExpireImages, RaisedExpiry(minutes));
}

void CNVUpdateOptions::SetExpireEarthquakes(int days) {
  // Days, not minutes, so the value is not raised: 7 stays 7.
  StoreNumber(&CNVUpdateOptions::m_ExpireEarthquakes, days);
}

void CNVUpdateOptions::SetIfRequiredConnectUsingThisConnection(LPCWSTR text) {
  ReplaceText(&m_IfRequiredConnectUsingThisConnection, u"IfRequiredConnectUsingThisConnection",
              text, false);
}

void CNVUpdateOptions::SetOnlyConnectUsingThisProvider(LPCWSTR text) {
  // True makes an empty text remove the value just as null does.
  ReplaceText(&m_OnlyConnectUsingThisProvider, u"OnlyConnectUsingThisProvider", text, true);
}
