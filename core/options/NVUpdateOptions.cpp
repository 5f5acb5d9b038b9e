/*
 * Decides whether, what and when the programs update, from one record of settings kept in the
 * registry. Load fills the record: a word of switch bits (UpdateType), numbers described by a
 * table, two daily time windows and two connection texts. The query methods pick a bit or a rate
 * by two questions, automatic or manual and cellular or other connection, and the setters change
 * the same bits in memory and in the stored word. GetNextUpdateTime joins schedule, locations,
 * earthquakes, the wait after an attempt and the window into one time. What the record cannot know
 * itself, such as the connection in use, comes from the callbacks in UpdateDecisionSources, which
 * have to be set before those answers count.
 */
#include "core/options/NVUpdateOptions.h"

#include <cstring>

#include "core/base/StoredValues.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/registry/UpdateKeys.h"
#include "core/settings/OptionsPatch.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/time/RegistryTimeStamp.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/change_group.h"
#include "platform/text/wtext.h"

// One shared set of callbacks for the whole program. Each may be unset, so the code here tests a
// callback before calling it and falls back to a fixed answer: not cellular, provider unknown, no
// locations, no earlier attempt.
CUpdateDecisionSources& UpdateDecisionSources() {
  static CUpdateDecisionSources sources;
  return sources;
}

CNVUpdateOptions& NVUpdateOptions() {
  static CNVUpdateOptions instance;
  return instance;
}

namespace {

const LPCWSTR kUpdateKey = NV_UPDATE_KEY;
const LPCWSTR kCellularKey = NV_UPDATE_CELLULAR_KEY;
const LPCWSTR kOtherKey = NV_UPDATE_OTHER_KEY;
const LPCWSTR kEarthquakesKey = NV_REGISTRY_KEY u"\\Earthquakes";

// The manual kinds: current conditions, forecast, historical data, images, earthquakes, clock.
const DWORD kManualKinds = 0xFC;
// What a record with no manual kind left gets: all but historical data.
const DWORD kDefaultManualKinds = 0xEC;

// The date fields stay zero, so the result is a time of day and not a moment; TodayAt and
// SetTimeOfDay put it on a real date before it is compared with one.
SYSTEMTIME TimeOfDay(int hour, int minute, int second) {
  SYSTEMTIME t = {};
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  t.wSecond = (WORD)second;
  return t;
}

// Starting value for the search of the earliest time in GetNextUpdateTime: any real update time is
// earlier and replaces it. It remains when nothing is waiting to be updated.
SYSTEMTIME Year5000() {
  SYSTEMTIME t = {};
  t.wYear = 5000;
  t.wMonth = 1;
  t.wDay = 1;
  return t;
}

// A window edge: a time-stamp text, else a DWORD of minutes after midnight of which only the
// whole hour counts, else the default.
SYSTEMTIME ReadWindowEdge(CSettingsFile* source, LPCWSTR key, LPCWSTR name, int defaultHour) {
  // The date of a stored stamp is dropped, because an edge applies to each day alike.
  SYSTEMTIME parsed = {};
  if (RegReadUserTimeStamp(source, key, name, &parsed)) {
    return TimeOfDay(parsed.wHour, parsed.wMinute, parsed.wSecond);
  }
  // For example 450 gives 7:00, the half hour being lost, and 1500 gives 25 % 24, so 1:00. The
  // remainder keeps the hour within 0 to 23 whatever number is stored.
  DWORD minutes = 0;
  if (RegReadUserDword(source, key, name, &minutes))
    return TimeOfDay((int)(minutes / 60 % 24), 0, 0);
  return TimeOfDay(defaultHour, 0, 0);
}

// The field owns its text, a new[] array that the destructor frees. The old text goes first, so
// that loading again does not leak, and the pointer is cleared because a missing value leaves it
// untouched after that: null then means no text is stored.
void ReadText(CSettingsFile* source, LPCWSTR key, LPCWSTR name, WCHAR** field) {
  delete[] * field;
  *field = nullptr;
  std::u16string text;
  if (RegReadUserString(source, key, name, &text)) *field = CopyText(text.c_str()).release();
}

// Read from the registry at each call and not kept in the record, so a download noted by another
// program counts at once. GetNextUpdateTime compares it with UTC times.
SYSTEMTIME EarthquakeDownloadTime() {
  SYSTEMTIME t = {};
  // None stored: the zero time, long past, so the next run downloads.
  (void)RegReadUserTimeStamp(nullptr, kEarthquakesKey, u"EarthquakeDownloadTimeStamp", &t);
  return t;
}

// What the cellular and the other connection group hold when nothing is stored: the rates in
// minutes, the window's start and end hours.
struct GroupDefaults {
  // The constructor and the value table both take their group defaults from here, so a fresh
  // record and one loaded from an empty registry agree on these rates and windows.
  int update, image, forecast, historical, earthquakes, startHour, endHour;
};
// The cellular group updates less often and in a shorter window than the other one. The historical
// rate of 86400 minutes is 60 days in both.
const GroupDefaults kCellularDefaults = {120, 240, 1440, 86400, 1440, 7, 22};
const GroupDefaults kOtherDefaults = {60, 60, 480, 86400, 60, 6, 23};

using Table = CStoredTable<CNVUpdateOptions>;
using O = CNVUpdateOptions;

// A rate or an expiry beyond a few years is no choice the pages offer but a stray value; kept, it
// would overflow the minute arithmetic of the programs that schedule with it.
constexpr int kMaxMinutes = CNVUpdateOptions::kMaxStoredMinutes;
// The same limit in whole days (1440 minutes each), so that an expiry in days turned into minutes
// stays within it too.
constexpr int kMaxEarthquakeDays = CNVUpdateOptions::kMaxStoredMinutes / 1440;

// Zero is the lowest value accepted, so a rate or a wait in this record may be 0 but not negative.
Table::Entry Minutes(LPCWSTR key, LPCWSTR name, int O::*member, int defaultValue) {
  return Table::Int(key, name, member, defaultValue, 0, kMaxMinutes);
}

// The record's number values; the window edges, the connection texts and UpdateType (whose 0
// means the default) are read and written beside them.
const Table& Values() {
  // Built once, at the first use. Loading, saving and storing a single value all go through this
  // table, so a new number field needs an entry here, and its default must also be set in the
  // constructor. The same value name appears under both group keys; the key and the member tell
  // the two entries apart.
  static const Table table({
      Minutes(kCellularKey, u"UpdateRate", &O::m_UpdateRateCellular, kCellularDefaults.update),
      Minutes(kCellularKey, u"ImageUpdateRate", &O::m_ImageUpdateRateCellular,
              kCellularDefaults.image),
      Minutes(kCellularKey, u"ForecastUpdateRate", &O::m_ForecastUpdateRateCellular,
              kCellularDefaults.forecast),
      Minutes(kCellularKey, u"HistoricalUpdateRate", &O::m_HistoricalUpdateRateCellular,
              kCellularDefaults.historical),
      Minutes(kCellularKey, u"EarthquakesUpdateRate", &O::m_EarthquakesUpdateRateCellular,
              kCellularDefaults.earthquakes),
      Minutes(kOtherKey, u"UpdateRate", &O::m_UpdateRateOther, kOtherDefaults.update),
      Minutes(kOtherKey, u"ImageUpdateRate", &O::m_ImageUpdateRateOther, kOtherDefaults.image),
      Minutes(kOtherKey, u"ForecastUpdateRate", &O::m_ForecastUpdateRateOther,
              kOtherDefaults.forecast),
      Minutes(kOtherKey, u"HistoricalUpdateRate", &O::m_HistoricalUpdateRateOther,
              kOtherDefaults.historical),
      Minutes(kOtherKey, u"EarthquakesUpdateRate", &O::m_EarthquakesUpdateRateOther,
              kOtherDefaults.earthquakes),
      Minutes(kUpdateKey, u"SystemClockCheckUpdateRate", &O::m_SystemClockCheckUpdateRate,
              10080),
      Minutes(kUpdateKey, u"FailedUpdateWaitTime", &O::m_FailedUpdateWaitTime, 5),
      // Values below 15 were stored in hours by older versions; Load turns them into minutes.
      Minutes(kUpdateKey, u"ExpireCurrentConditions", &O::m_ExpireCurrentConditions, 240),
      Minutes(kUpdateKey, u"ExpireImages", &O::m_ExpireImages, 360),
      Table::Int(kUpdateKey, u"ExpireEarthquakes", &O::m_ExpireEarthquakes, 7, 0,
                 kMaxEarthquakeDays),
      Table::Flag(kUpdateKey, u"UpdatesCheck", &O::m_UpdatesCheck, true),
  });
  return table;
}

// 4 was four hours and becomes 240, while 15 and above are minutes already. The result of any
// value from 1 to 14 is at least 60, so converting a second time changes nothing, and 0 stays 0.
int FromHours(int expiry) { return expiry < 15 ? expiry * 60 : expiry; }

// Both groups use the same two value names, each under its own key.
void ReadGroupWindow(CSettingsFile* source, LPCWSTR key, const GroupDefaults& defaults,
                     SYSTEMTIME* start, SYSTEMTIME* end) {
  *start = ReadWindowEdge(source, key, u"StartUpdate", defaults.startHour);
  *end = ReadWindowEdge(source, key, u"EndUpdate", defaults.endHour);
}

// Leaves out date and milliseconds, so two times can be compared by their place in the day alone:
// 7:30:00 is 27000.
int SecondsOfDay(const SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; }

// Keeps the date and the milliseconds of the target, which lets a window edge be laid on any day.
void SetTimeOfDay(SYSTEMTIME* t, const SYSTEMTIME& timeOfDay) {
  t->wHour = timeOfDay.wHour;
  t->wMinute = timeOfDay.wMinute;
  t->wSecond = timeOfDay.wSecond;
}

}  // namespace

// Makes the record usable before Load. The single rates and expiries repeat the defaults of the
// value table and have to be changed together with them. The two texts must start as null, since
// ReadText and the destructor delete whatever they point to.
CNVUpdateOptions::CNVUpdateOptions()
    : m_UpdateType(NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_OTHER_CONNECT_ALLOWED),
      m_UpdateRateCellular(kCellularDefaults.update),
      m_ImageUpdateRateCellular(kCellularDefaults.image),
      m_ForecastUpdateRateCellular(kCellularDefaults.forecast),
      m_EarthquakesUpdateRateCellular(kCellularDefaults.earthquakes),
      m_HistoricalUpdateRateCellular(kCellularDefaults.historical),
      m_StartUpdateCellular(TimeOfDay(kCellularDefaults.startHour, 0, 0)),
      m_EndUpdateCellular(TimeOfDay(kCellularDefaults.endHour, 0, 0)),
      m_UpdateRateOther(kOtherDefaults.update),
      m_ImageUpdateRateOther(kOtherDefaults.image),
      m_ForecastUpdateRateOther(kOtherDefaults.forecast),
      m_EarthquakesUpdateRateOther(kOtherDefaults.earthquakes),
      m_HistoricalUpdateRateOther(kOtherDefaults.historical),
      m_StartUpdateOther(TimeOfDay(kOtherDefaults.startHour, 0, 0)),
      m_EndUpdateOther(TimeOfDay(kOtherDefaults.endHour, 0, 0)),
      m_SystemClockCheckUpdateRate(10080),
      m_FailedUpdateWaitTime(5),
      m_ExpireCurrentConditions(240),
      m_ExpireImages(360),
      m_ExpireEarthquakes(7),
      m_IfRequiredConnectUsingThisConnection(nullptr),
      m_OnlyConnectUsingThisProvider(nullptr),
      m_UpdatesCheck(true) {}

// Covers the table's numbers and the UpdatesCheck flag; the window edges, the connection texts and
// UpdateType are not in the table and so not written here.
void CNVUpdateOptions::SaveValues(CSettingsFile* file) const { Values().Save(*this, file); }

// The member pointer selects the table entry and, through NameOf, the name shown in the log. A
// failure is logged and not returned, so the caller cannot tell that the value was not stored.
void CNVUpdateOptions::StoreNumber(int CNVUpdateOptions::*member, int value) {
  if (!StoreOptionValue(Values(), this, member, value))
    LogMessage(u"CNVUpdateOptions - ERROR - %s not stored", Values().NameOf(member));
}

void CNVUpdateOptions::SetUpdatesCheck(bool on) {
  if (!StoreOptionValue(Values(), this, &CNVUpdateOptions::m_UpdatesCheck, on))
    LogMessage(u"CNVUpdateOptions - ERROR - UpdatesCheck not stored");
}

CNVUpdateOptions::~CNVUpdateOptions() {
  delete[] m_IfRequiredConnectUsingThisConnection;
  delete[] m_OnlyConnectUsingThisProvider;
}

// May be called again on a filled record: the word, the windows and the texts are replaced each
// time. The result is true in every case, since missing values have defaults.
bool CNVUpdateOptions::Load(CSettingsFile* source) {
  DWORD type = 0;
  // A stored 0 counts as missing, so a word with all switches off cannot be loaded as such.
  if (!RegReadUserDword(source, kUpdateKey, u"UpdateType", &type) || type == 0) {
    type = NV_UPDATE_TYPE_DEFAULT;
  }
  m_UpdateType = type;

  Values().Load(this, source);
  // Has to follow the table's Load, which puts the stored numbers into the fields. From here on
  // both expiries are in minutes.
  m_ExpireCurrentConditions = FromHours(m_ExpireCurrentConditions);
  m_ExpireImages = FromHours(m_ExpireImages);
  ReadGroupWindow(source, kCellularKey, kCellularDefaults, &m_StartUpdateCellular,
                  &m_EndUpdateCellular);
  ReadGroupWindow(source, kOtherKey, kOtherDefaults, &m_StartUpdateOther, &m_EndUpdateOther);
  ReadText(source, kCellularKey, u"IfRequiredConnectUsingThisConnection",
           &m_IfRequiredConnectUsingThisConnection);
  ReadText(source, kCellularKey, u"OnlyConnectUsingThisProvider", &m_OnlyConnectUsingThisProvider);

  // A record that allows no manual update at all would leave the user's refresh command doing
  // nothing; such a record gets the usual kinds back (in memory only).
  if ((m_UpdateType & kManualKinds) == 0) m_UpdateType |= kDefaultManualKinds;

  // Done after the word is final, because the answer is one of its bits. The callback passes the
  // state on to code that does not read this record.
  const bool managerEnabled = IsConnectionManagerEnabled();
  if (UpdateDecisionSources().connectionManagerEnabled) {
    UpdateDecisionSources().connectionManagerEnabled(managerEnabled);
  }
  if (!managerEnabled) LogMessage(u"CNVUpdateOptions::Load - connection manager disabled");
  return true;
}

// The ignore switch comes first: with it set the connection is not even asked for, and everything
// follows the settings of the other group. The methods without a cellular parameter take their
// answer from here.
bool CNVUpdateOptions::IsCurrentConnectionCellular() const {
  if (IgnoreCellular()) return false;
  return UpdateDecisionSources().usingCellularConnection &&
         UpdateDecisionSources().usingCellularConnection();
}

// The two switches differ in reach. The cellular one stops manual updates as well, so that a
// refresh by hand costs nothing there; the other one stops automatic updates and leaves the manual
// ones working.
bool CNVUpdateOptions::AreUpdatesDisabledFor(bool automatic, bool cellular) const {
  if (cellular) return (m_UpdateType & NV_UPDATE_CELLULAR_DISABLED) != 0;
  return automatic && (m_UpdateType & NV_UPDATE_OTHER_AUTO_DISABLED) != 0;
}

bool CNVUpdateOptions::AreUpdatesDisabled(bool automatic) const {
  return AreUpdatesDisabledFor(automatic, IsCurrentConnectionCellular());
}

// The group switch outranks the kind's own bit: with cellular updates disabled, a manual forecast
// over cellular is refused although its manual bit is set. A manual update has one bit for both
// connections, an automatic one has a bit for each.
bool CNVUpdateOptions::KindEnabled(bool automatic, bool cellular, DWORD manualBit,
                                   DWORD cellularBit, DWORD otherBit) const {
  if (AreUpdatesDisabledFor(automatic, cellular)) return false;
  const DWORD bit = !automatic ? manualBit : (cellular ? cellularBit : otherBit);
  return (m_UpdateType & bit) != 0;
}

bool CNVUpdateOptions::IsCurrentConditionsEnabledFor(bool automatic, bool cellular) const {
  return KindEnabled(automatic, cellular, NV_UPDATE_CURRENT_MANUAL, NV_UPDATE_CURRENT_AUTO_CELLULAR,
                     NV_UPDATE_CURRENT_AUTO_OTHER);
}

bool CNVUpdateOptions::IsForecastEnabledFor(bool automatic, bool cellular) const {
  return KindEnabled(automatic, cellular, NV_UPDATE_FORECAST_MANUAL,
                     NV_UPDATE_FORECAST_AUTO_CELLULAR, NV_UPDATE_FORECAST_AUTO_OTHER);
}

bool CNVUpdateOptions::IsHistoricalEnabledFor(bool automatic, bool cellular) const {
  return KindEnabled(automatic, cellular, NV_UPDATE_HISTORICAL_MANUAL,
                     NV_UPDATE_HISTORICAL_AUTO_CELLULAR, NV_UPDATE_HISTORICAL_AUTO_OTHER);
}

bool CNVUpdateOptions::IsImagesEnabledFor(bool automatic, bool cellular) const {
  return KindEnabled(automatic, cellular, NV_UPDATE_IMAGES_MANUAL, NV_UPDATE_IMAGES_AUTO_CELLULAR,
                     NV_UPDATE_IMAGES_AUTO_OTHER);
}

bool CNVUpdateOptions::IsEarthquakesEnabledFor(bool automatic, bool cellular) const {
  // An expiry of 0 days switches earthquakes off altogether, manual and automatic, whatever the
  // bits say. SetEarthquakesEnabled alone therefore does not bring them back.
  if (m_ExpireEarthquakes == 0) return false;
  return KindEnabled(automatic, cellular, NV_UPDATE_EARTHQUAKES_MANUAL,
                     NV_UPDATE_EARTHQUAKES_AUTO_CELLULAR, NV_UPDATE_EARTHQUAKES_AUTO_OTHER);
}

bool CNVUpdateOptions::IsClockUpdateEnabledFor(bool automatic, bool cellular) const {
  return KindEnabled(automatic, cellular, NV_UPDATE_CLOCK_MANUAL, NV_UPDATE_CLOCK_AUTO_CELLULAR,
                     NV_UPDATE_CLOCK_AUTO_OTHER);
}

bool CNVUpdateOptions::IsCurrentConditionsEnabled(bool automatic) const {
  return IsCurrentConditionsEnabledFor(automatic, IsCurrentConnectionCellular());
}
bool CNVUpdateOptions::IsForecastEnabled(bool automatic) const {
  return IsForecastEnabledFor(automatic, IsCurrentConnectionCellular());
}
bool CNVUpdateOptions::IsHistoricalEnabled(bool automatic) const {
  return IsHistoricalEnabledFor(automatic, IsCurrentConnectionCellular());
}
bool CNVUpdateOptions::IsImagesEnabled(bool automatic) const {
  return IsImagesEnabledFor(automatic, IsCurrentConnectionCellular());
}
bool CNVUpdateOptions::IsEarthquakesEnabled(bool automatic) const {
  return IsEarthquakesEnabledFor(automatic, IsCurrentConnectionCellular());
}
bool CNVUpdateOptions::IsClockUpdateEnabled(bool automatic) const {
  return IsClockUpdateEnabledFor(automatic, IsCurrentConnectionCellular());
}

// False as soon as one kind is off, which includes earthquakes with an expiry of 0 and a group
// that is disabled as a whole.
bool CNVUpdateOptions::AreAllUpdateKindsEnabled(bool automatic, bool cellular) const {
  return IsCurrentConditionsEnabledFor(automatic, cellular) &&
         IsForecastEnabledFor(automatic, cellular) && IsHistoricalEnabledFor(automatic, cellular) &&
         IsImagesEnabledFor(automatic, cellular) && IsEarthquakesEnabledFor(automatic, cellular) &&
         IsClockUpdateEnabledFor(automatic, cellular);
}

// The limit applies to automatic updates; a manual one is never restricted to the home location. A
// disabled group also gives false, so false does not mean that all locations will be updated.
bool CNVUpdateOptions::IsHomeLocationOnlyFor(bool automatic, bool cellular) const {
  if (!automatic || AreUpdatesDisabledFor(automatic, cellular)) return false;
  return (m_UpdateType & (cellular ? NV_UPDATE_CELLULAR_HOME_ONLY : NV_UPDATE_OTHER_HOME_ONLY)) !=
         0;
}

bool CNVUpdateOptions::IsHomeLocationOnly(bool automatic) const {
  return IsHomeLocationOnlyFor(automatic, IsCurrentConnectionCellular());
}

// With the connection manager disabled neither type is allowed, even if its bit is set.
bool CNVUpdateOptions::IsConnectionTypeAllowed(bool cellular) const {
  if (!IsConnectionManagerEnabled()) return false;
  return (m_UpdateType &
          (cellular ? NV_UPDATE_CELLULAR_CONNECT_ALLOWED : NV_UPDATE_OTHER_CONNECT_ALLOWED)) != 0;
}

bool CNVUpdateOptions::UpdateOnNetworkChange() const {
  return (m_UpdateType & NV_UPDATE_ON_NETWORK_CHANGE) != 0;
}
bool CNVUpdateOptions::UpdateAfterActiveSync() const {
  return (m_UpdateType & NV_UPDATE_AFTER_ACTIVESYNC) != 0;
}
bool CNVUpdateOptions::IgnoreCellular() const {
  return (m_UpdateType & NV_UPDATE_IGNORE_CELLULAR) != 0;
}
bool CNVUpdateOptions::IsScheduledMode() const {
  return (m_UpdateType & NV_UPDATE_SCHEDULED_MODE) != 0;
}
// This bit works the other way round from most switches here: set means disabled, so a word
// without it leaves the manager enabled.
bool CNVUpdateOptions::IsConnectionManagerEnabled() const {
  return (m_UpdateType & NV_UPDATE_CONNECTION_MANAGER_DISABLED) == 0;
}

void CNVUpdateOptions::SetBit(DWORD bit, bool on) {
  if (on) {
    m_UpdateType |= bit;
  } else {
    m_UpdateType &= ~bit;
  }
  // The switch holds for this program either way; others see it only once it is stored. Only
  // this bit is changed in the stored word: the others may have been changed by another
  // program since this one loaded them.
  COptionsPatch patch;
  // The patch gets the same default that Load uses for a missing or zero word, so that the one bit
  // is changed relative to what a reader would see.
  patch.Bits(kUpdateKey, u"UpdateType", bit, on, NV_UPDATE_TYPE_DEFAULT, true);
  if (!StoreOptionsPatch(patch))
    LogMessage(u"SetBit - ERROR - UpdateType bit 0x%X not stored", bit);
}

// Chooses the bit exactly as KindEnabled does, so that a setter and its query always meet on the
// same one; the two must be changed together. For a manual kind the cellular argument has no
// effect.
void CNVUpdateOptions::SetKind(bool on, bool automatic, bool cellular, DWORD manualBit,
                               DWORD cellularBit, DWORD otherBit) {
  SetBit(!automatic ? manualBit : (cellular ? cellularBit : otherBit), on);
}

void CNVUpdateOptions::SetCurrentConditionsEnabled(bool on, bool automatic, bool cellular) {
  SetKind(on, automatic, cellular, NV_UPDATE_CURRENT_MANUAL, NV_UPDATE_CURRENT_AUTO_CELLULAR,
          NV_UPDATE_CURRENT_AUTO_OTHER);
}
void CNVUpdateOptions::SetForecastEnabled(bool on, bool automatic, bool cellular) {
  SetKind(on, automatic, cellular, NV_UPDATE_FORECAST_MANUAL, NV_UPDATE_FORECAST_AUTO_CELLULAR,
          NV_UPDATE_FORECAST_AUTO_OTHER);
}
void CNVUpdateOptions::SetHistoricalEnabled(bool on, bool automatic, bool cellular) {
  SetKind(on, automatic, cellular, NV_UPDATE_HISTORICAL_MANUAL, NV_UPDATE_HISTORICAL_AUTO_CELLULAR,
          NV_UPDATE_HISTORICAL_AUTO_OTHER);
}
void CNVUpdateOptions::SetImagesEnabled(bool on, bool automatic, bool cellular) {
  SetKind(on, automatic, cellular, NV_UPDATE_IMAGES_MANUAL, NV_UPDATE_IMAGES_AUTO_CELLULAR,
          NV_UPDATE_IMAGES_AUTO_OTHER);
}
void CNVUpdateOptions::SetEarthquakesEnabled(bool on, bool automatic, bool cellular) {
  SetKind(on, automatic, cellular, NV_UPDATE_EARTHQUAKES_MANUAL,
          NV_UPDATE_EARTHQUAKES_AUTO_CELLULAR, NV_UPDATE_EARTHQUAKES_AUTO_OTHER);
}
void CNVUpdateOptions::SetClockUpdateEnabled(bool on, bool automatic, bool cellular) {
  SetKind(on, automatic, cellular, NV_UPDATE_CLOCK_MANUAL, NV_UPDATE_CLOCK_AUTO_CELLULAR,
          NV_UPDATE_CLOCK_AUTO_OTHER);
}
void CNVUpdateOptions::SetHomeLocationOnly(bool on, bool cellular) {
  SetBit(cellular ? NV_UPDATE_CELLULAR_HOME_ONLY : NV_UPDATE_OTHER_HOME_ONLY, on);
}
void CNVUpdateOptions::SetConnectionTypeAllowed(bool on, bool cellular) {
  SetBit(cellular ? NV_UPDATE_CELLULAR_CONNECT_ALLOWED : NV_UPDATE_OTHER_CONNECT_ALLOWED, on);
}
// The change group is opened before the first SetBit because each SetBit stores a patch of its
// own, up to seven in one call. The word in memory changes at once, whether or not the commit
// succeeds.
void CNVUpdateOptions::SetUpdatesDisabled(bool on, bool cellular, bool alsoKinds) {
  nvreg::ChangeGroup change;
  SetBit(cellular ? NV_UPDATE_CELLULAR_DISABLED : NV_UPDATE_OTHER_AUTO_DISABLED, on);
  if (!alsoKinds) {
    (void)change.Commit();
    return;
  }
  // The automatic kinds of this group get the opposite of the disable switch; manual bits stay as
  // they are. Enabling again sets all six, so an earlier selection of single kinds is not
  // restored.
  SetCurrentConditionsEnabled(!on, true, cellular);
  SetForecastEnabled(!on, true, cellular);
  SetHistoricalEnabled(!on, true, cellular);
  SetImagesEnabled(!on, true, cellular);
  SetEarthquakesEnabled(!on, true, cellular);
  SetClockUpdateEnabled(!on, true, cellular);
  if (change.Commit() != ERROR_SUCCESS) LogMessage(u"SetUpdatesDisabled - ERROR - not stored");
}

// Gives the rate as loaded, in minutes, whether or not the kind is enabled; callers ask that
// separately.
int CNVUpdateOptions::GetUpdateRateFor(bool cellular) const {
  return cellular ? m_UpdateRateCellular : m_UpdateRateOther;
}
int CNVUpdateOptions::GetImageUpdateRateFor(bool cellular) const {
  return cellular ? m_ImageUpdateRateCellular : m_ImageUpdateRateOther;
}
int CNVUpdateOptions::GetForecastUpdateRateFor(bool cellular) const {
  return cellular ? m_ForecastUpdateRateCellular : m_ForecastUpdateRateOther;
}
int CNVUpdateOptions::GetHistoricalUpdateRateFor(bool cellular) const {
  return cellular ? m_HistoricalUpdateRateCellular : m_HistoricalUpdateRateOther;
}
int CNVUpdateOptions::GetEarthquakesUpdateRateFor(bool cellular) const {
  return cellular ? m_EarthquakesUpdateRateCellular : m_EarthquakesUpdateRateOther;
}
// Asks for the connection at the time of the call. Where several answers must belong together, ask
// once and use the methods ending in For, as the connection can change between two calls.
int CNVUpdateOptions::GetUpdateRate() const {
  return GetUpdateRateFor(IsCurrentConnectionCellular());
}
int CNVUpdateOptions::GetImageUpdateRate() const {
  return GetImageUpdateRateFor(IsCurrentConnectionCellular());
}
int CNVUpdateOptions::GetForecastUpdateRate() const {
  return GetForecastUpdateRateFor(IsCurrentConnectionCellular());
}
int CNVUpdateOptions::GetHistoricalUpdateRate() const {
  return GetHistoricalUpdateRateFor(IsCurrentConnectionCellular());
}
int CNVUpdateOptions::GetEarthquakesUpdateRate() const {
  return GetEarthquakesUpdateRateFor(IsCurrentConnectionCellular());
}

// Gives local time with today's date. For a window through midnight, such as 22:00 to 6:00, the
// end is on the same date too and so lies before the start.
SYSTEMTIME CNVUpdateOptions::TodayAt(const SYSTEMTIME& timeOfDay) const {
  SYSTEMTIME t;
  GetLocalTime(&t);
  SetTimeOfDay(&t, timeOfDay);
  t.wMilliseconds = 0;
  return t;
}

SYSTEMTIME CNVUpdateOptions::GetWindowStartFor(bool cellular) const {
  return TodayAt(cellular ? m_StartUpdateCellular : m_StartUpdateOther);
}
SYSTEMTIME CNVUpdateOptions::GetWindowEndFor(bool cellular) const {
  return TodayAt(cellular ? m_EndUpdateCellular : m_EndUpdateOther);
}
SYSTEMTIME CNVUpdateOptions::GetWindowStart() const {
  return GetWindowStartFor(IsCurrentConnectionCellular());
}
SYSTEMTIME CNVUpdateOptions::GetWindowEnd() const {
  return GetWindowEndFor(IsCurrentConnectionCellular());
}

// The stored time is local; GetNextUpdateTime converts it before comparing. Without the scheduled
// mode the result is the zero time and the registry is not read.
SYSTEMTIME CNVUpdateOptions::GetNextScheduledUpdateTime() const {
  SYSTEMTIME t = {};
  if (!IsScheduledMode()) return t;
  // None stored: the zero time, which no schedule reaches.
  (void)RegReadUserTimeStamp(nullptr, kUpdateKey, u"NextScheduledUpdateTime", &t);
  return t;
}

// An empty or null provider text means no restriction. With a restriction, a provider that cannot
// be determined counts as the wrong one.
bool CNVUpdateOptions::CanWeUpdateUsingCurrentCellularProvider(bool log) const {
  if (!m_OnlyConnectUsingThisProvider || !*m_OnlyConnectUsingThisProvider) return true;
  WCHAR current[64] = {};
  if (!UpdateDecisionSources().currentCellularProvider ||
      !UpdateDecisionSources().currentCellularProvider(current, 64)) {
    return false;
  }
  // Ends the text whatever the callback wrote, before wcslen runs over it.
  current[63] = 0;
  // With equal lengths wcsstr can find the text only at the very beginning, so together the two
  // tests demand an exact match including case. "ABCD" does not pass for "ABC".
  if (wcslen(current) == wcslen(m_OnlyConnectUsingThisProvider) &&
      wcsstr(current, m_OnlyConnectUsingThisProvider)) {
    return true;
  }
  if (log) {
    LogMessage(u"CanWeUpdateUsingCurrentCellularProvider - connection mis-match - \"%s\" != \"%s\"",
               current, m_OnlyConnectUsingThisProvider);
  }
  return false;
}

// Works in UTC throughout except for the window, and each of the three results may be null. The
// order matters: first the earliest time wanted, then no earlier than now, then the wait after the
// last attempt, and the window last, so that no later step can move the time out of it.
void CNVUpdateOptions::GetNextUpdateTime(SYSTEMTIME* time, bool* dueNow, bool* scheduleDue,
                                         bool skipSchedule, bool useLoadedData) const {
  SYSTEMTIME candidate = Year5000();
  SYSTEMTIME now;
  GetSystemTime(&now);
  bool due = false;
  if (scheduleDue) *scheduleDue = false;

  if (!skipSchedule && IsScheduledMode()) {
    SYSTEMTIME scheduled = GetNextScheduledUpdateTime();
    LocalToUtcTime(&scheduled);
    // A schedule still ahead decides alone: neither the locations nor the window are looked at,
    // and the stored time is returned as it stands.
    if (DiffMinutes(&scheduled, &now) > 0.0f) {
      if (time) *time = scheduled;
      if (dueNow) *dueNow = false;
      return;
    }
    // Reports that the schedule was reached, even if the window below puts the update off and
    // dueNow becomes false.
    if (scheduleDue) *scheduleDue = true;
    due = true;
  }

  candidate = Year5000();
  std::vector<CLocationNextUpdate> locations;
  const bool homeOnly = IsHomeLocationOnly(true);
  if (UpdateDecisionSources().locations) {
    UpdateDecisionSources().locations(homeOnly, useLoadedData, &locations);
  }
  // Relies on the callback having put the home location first. Its time is taken unchecked by the
  // year test of the loop below, so a very old one counts as overdue.
  if (homeOnly) {
    if (!locations.empty()) candidate = locations.front().nextUpdate;
  } else {
    for (const CLocationNextUpdate& location : locations) {
      // A location that was never updated has nothing to renew yet.
      if (location.nextUpdate.wYear < 2008) continue;
      // DiffMinutes is negative when its first time is the earlier one, so this keeps the minimum.
      // The log line appears for a location that becomes the earliest so far, not for every
      // overdue one.
      if (DiffMinutes(&location.nextUpdate, &candidate) < 0.0f) {
        candidate = location.nextUpdate;
        if (DiffMinutes(&candidate, &now) < 0.0f) {
          LogMessage(u"%s update time %04d/%02d/%0d %02d:%02d - needs updating - %d minutes old",
                     location.name.GetText(), candidate.wYear, candidate.wMonth, candidate.wDay,
                     candidate.wHour, candidate.wMinute, (int)DiffMinutes(&now, &candidate));
        }
      }
    }
  }

  // Earthquakes compete with the locations for the earliest time: with the last download at 10:00
  // and a rate of 60 they are wanted at 11:00.
  if (IsEarthquakesEnabled(true)) {
    SYSTEMTIME quakes = EarthquakeDownloadTime();
    AddToSystemTime(&quakes, 0, 0, 0, 0, GetEarthquakesUpdateRate(), 0);
    if (DiffMinutes(&quakes, &candidate) < 0.0f) {
      candidate = quakes;
      if (DiffMinutes(&candidate, &now) < 0.0f) {
        LogMessage(u"Earthquake update time %04d/%02d/%0d %02d:%02d - needs updating",
                   candidate.wYear, candidate.wMonth, candidate.wDay, candidate.wHour,
                   candidate.wMinute);
      }
    }
  }

  if (DiffMinutes(&candidate, &now) < 0.0f) {
    // Data that was never fetched at all is wanted at once.
    if (candidate.wYear < 2003) due = true;
    // An overdue time becomes now, so that the wait and the window are applied to a moment at
    // which the update could really run.
    candidate = now;
  }

  const SYSTEMTIME lastAttempt = UpdateDecisionSources().lastAutomaticAttempt
                                     ? UpdateDecisionSources().lastAutomaticAttempt()
                                     : SYSTEMTIME{};
  // Keeps failing updates from being repeated without a pause: with the last attempt at 10:00, a
  // wait of 5 and a candidate of 10:02, the difference of 2 moves the candidate to 10:05.
  if (DiffMinutes(&candidate, &lastAttempt) < (float)m_FailedUpdateWaitTime) {
    candidate = lastAttempt;
    AddToSystemTime(&candidate, 0, 0, 0, 0, m_FailedUpdateWaitTime, 0);
  }

  // The window edges are local times of day, so the candidate has to be local while it is compared
  // with them.
  UtcToLocalTime(&candidate);
  // Being moved means that now is outside the window, which overrides a schedule already reached
  // and data never fetched.
  if (ClampToUpdateWindow(&candidate)) due = false;
  LocalToUtcTime(&candidate);

  if (dueNow) {
    // The tolerance is a tenth of a minute, six seconds.
    if (DiffMinutes(&candidate, &now) <= 0.1f) due = true;
    *dueNow = due;
  }
  if (time) *time = candidate;
}

// Returns true when the time lay outside the window and was moved to a start. With a null argument
// it judges the present moment, and the moved time stays in the local copy, so the result is a
// plain test.
bool CNVUpdateOptions::ClampToUpdateWindow(SYSTEMTIME* localTime) const {
  SYSTEMTIME now;
  if (!localTime) {
    GetLocalTime(&now);
    localTime = &now;
  }
  const bool cellular = IsCurrentConnectionCellular();
  const SYSTEMTIME& start = cellular ? m_StartUpdateCellular : m_StartUpdateOther;
  const SYSTEMTIME& end = cellular ? m_EndUpdateCellular : m_EndUpdateOther;
  const int startSeconds = SecondsOfDay(start);
  const int endSeconds = SecondsOfDay(end);
  // If both edges are equal the first branch is skipped and the last test passes any time, so 8:00
  // to 8:00 means no restriction.
  const int t = SecondsOfDay(*localTime);

  // The window is judged on the time's own day: a time tomorrow inside tomorrow's window stays,
  // and a time after the end waits for the next start instead of going back to a start that
  // has passed.
  if (endSeconds > startSeconds) {
    // With 7:00 to 22:00, a time of 5:30 becomes 7:00 on the same day.
    if (t < startSeconds) {
      SetTimeOfDay(localTime, start);
      return true;
    }
    // The end itself is outside: 22:00 becomes 7:00 on the next day. The day is added through
    // AddToSystemTime, because raising wDay by hand would go wrong at the end of a month.
    if (t >= endSeconds) {
      SetTimeOfDay(localTime, start);
      AddToSystemTime(localTime, 0, 0, 1, 0, 0, 0);
      return true;
    }
    return false;
  }
  // Through midnight: inside from the start to midnight and from midnight to the end; between
  // the end and the start the time waits for the start later that day.
  if (t >= startSeconds || t < endSeconds) return false;
  // With 22:00 to 6:00, noon becomes 22:00 on the same date. No day is added, since the start is
  // still ahead.
  SetTimeOfDay(localTime, start);
  return true;
}
