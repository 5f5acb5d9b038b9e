// The window-free commands of the console's menus (see ProcessCommand.h for why they stand
// apart from the window's own ones).
#include "core/menus/ProcessCommand.h"

#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/SatellitePassPage.h"
#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/text/SharedString.h"
#include "core/update/AutomaticUpdate.h"
#include "core/update/DownloadCounters.h"
#include "core/update/DownloadStop.h"
#include "nvtexts/TextNames.h"
#include "platform/registry/registry.h"

namespace {

// Order matters here: the location is looked up before anything is stopped or started, so a
// command for a location no longer listed leaves running helpers alone. Helpers are ended only
// when the caller asks for it and the command's own row does too.
void RunUpdaterCommand(const CUpdaterMenuCommand& c, int index, bool stopFirst) {
  // One location goes by its number in the list as stored now: the loaded list's number may name
  // another location (whose weather a clear would remove) or none.
  if (c.arguments == UpdaterArguments::kLocation ||
      c.arguments == UpdaterArguments::kLocationAllMaps ||
      c.arguments == UpdaterArguments::kLocationShownMap) {
    index = StoredIndexOfLoaded(index);
    if (index < 0) {
      LogMessage(u"ProcessCommand - %s - the location is not listed any more", c.name);
      return;
    }
  }
  if (stopFirst && c.stopsHelpersFirst) StopAllHelperProcesses(0);
  LogMessage(u"ProcessCommand - %s", c.name);
  StartUpdater(FormatUpdaterCommandLine(c.which, c.arguments, index).c_str());
  // A command without a fetch stage is done once the updater has been started; announcing it would
  // show an update that no stage belongs to.
  if (c.stage == NV_UPDATING_STAGE_NONE) return;
  BroadcastUpdateStarted();
  SetUpdatePending();
  BroadcastUpdating(c.stage);
}

// The registry is read on every call, so a changed address counts from the next page opened.
SharedString MakerSite() {
  std::u16string stored;
  if (RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_MAKER_WEB_SITE, &stored) &&
      !stored.empty()) {
    return SharedString(stored.c_str());
  }
  return SharedString(NV_MAKER_WEB_SITE_DEFAULT);
}

// The two parts are joined as they are, so the path must begin with "/", as in "/support/forum/":
// the stored base address ends without one.
void OpenMakerPage(LPCWSTR path) {
  SharedString address;
  address.Format(u"%s%s", MakerSite().GetText(), path);
  OpenUrl(address.GetText());
}

// The switch of one kind of automatic update: a connection whose updates are off gets them
// back with only this kind on; otherwise the kind flips.
template <typename Is, typename Set>
void ToggleKind(bool cellular, Is is, Set set) {
  CNVUpdateOptions& o = NVUpdateOptions();
  if (o.AreUpdatesDisabledFor(true, cellular)) {
    // This call leaves the other kinds off, and the next one lifts the connection's switch without
    // touching the kinds. Swapped, the two would end with the connection still disabled.
    o.SetUpdatesDisabled(true, cellular, true);
    o.SetUpdatesDisabled(false, cellular, false);
    (o.*set)(true, true, cellular);
  } else {
    (o.*set)(!(o.*is)(true, cellular), true, cellular);
  }
}

void ToggleConnectionType(bool cellular) {
  CNVUpdateOptions& o = NVUpdateOptions();
  o.SetConnectionTypeAllowed(!o.IsConnectionTypeAllowed(cellular), cellular);
}

// A connection whose updates are off gets them back, for the home location only.
void ToggleHomeOnly(bool cellular, bool disabled) {
  CNVUpdateOptions& o = NVUpdateOptions();
  if (disabled) {
    o.SetUpdatesDisabled(false, cellular, false);
    // Set rather than flipped: a home-only choice left on from before would otherwise be turned
    // off by the very command that asks for it.
    o.SetHomeLocationOnly(true, cellular);
  } else {
    o.SetHomeLocationOnly(!o.IsHomeLocationOnlyFor(true, cellular), cellular);
  }
}

// Turns a menu id into a connection and a kind. The kind is the id's distance from its group's
// base: 31639 is kind 9 of the cellular group and 31649 kind 9 of the others. The history ids lie
// outside both ranges, so they are tested by themselves and become kind 0. An id of neither group
// gives false and changes nothing.
bool AutomaticUpdateCommand(UINT id) {
  bool cellular = (id >= kTextAutoCellularCurrent && id <= kTextAutoCellularHomeOnly) || id == kTextAutoCellularHistory;
  bool other = (id >= kTextAutoOtherCurrent && id <= 31649) || id == kTextAutoOtherHistory;
  if (!cellular && !other) return false;
  CNVUpdateOptions& o = NVUpdateOptions();
  UINT kind = cellular ? (id == kTextAutoCellularHistory ? 0 : id - kTextAutoCellular) : (id == kTextAutoOtherHistory ? 0 : id - kTextAutoOther);
  bool disabled = o.AreUpdatesDisabledFor(true, cellular);
  switch (kind) {
    case 0:
      ToggleKind(cellular, &CNVUpdateOptions::IsHistoricalEnabledFor,
                 &CNVUpdateOptions::SetHistoricalEnabled);
      break;
    case 1:
      ToggleKind(cellular, &CNVUpdateOptions::IsCurrentConditionsEnabledFor,
                 &CNVUpdateOptions::SetCurrentConditionsEnabled);
      break;
    case 2:
      ToggleKind(cellular, &CNVUpdateOptions::IsForecastEnabledFor,
                 &CNVUpdateOptions::SetForecastEnabled);
      break;
    case 3:
      ToggleKind(cellular, &CNVUpdateOptions::IsImagesEnabledFor,
                 &CNVUpdateOptions::SetImagesEnabled);
      break;
    case 4:
      ToggleKind(cellular, &CNVUpdateOptions::IsEarthquakesEnabledFor,
                 &CNVUpdateOptions::SetEarthquakesEnabled);
      break;
    case 5:
      ToggleKind(cellular, &CNVUpdateOptions::IsClockUpdateEnabledFor,
                 &CNVUpdateOptions::SetClockUpdateEnabled);
      break;
    case 6:
      o.SetUpdatesDisabled(false, cellular, true);
      break;
    case 7:
      o.SetUpdatesDisabled(!disabled, cellular, false);
      // Read again after the flip, because "disabled" still holds the earlier state. Helpers are
      // ended only when the flip turned the updates off.
      if (o.AreUpdatesDisabledFor(true, cellular)) StopAllHelperProcesses(0);
      break;
    // 31638 is the cellular connection switch, 31648 the home-only switch of the others;
    // 31639 and 31649 the other way round.
    case 8:
      cellular ? ToggleConnectionType(true) : ToggleHomeOnly(false, disabled);
      break;
    case 9:
      cellular ? ToggleHomeOnly(true, disabled) : ToggleConnectionType(false);
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace

// The full path is built from the installation folder, so m_InstallPath must be set before the
// first call.
bool LaunchProgram(LPCWSTR fileName, LPCWSTR arguments) {
  SharedString path;
  path.Format(u"%s\\%s", DataPaths().m_InstallPath.GetText(), fileName);
  return LaunchApplication(path.GetText(), arguments, true);
}

bool StartUpdater(LPCWSTR arguments) { return LaunchProgram(NV_UPDATER_PROGRAM_FILE, arguments); }

// The updater's command table is asked first, then the fixed ids, then the automatic update kinds.
// True means that the id was recognised, not that the work succeeded: a refresh of a location no
// longer listed also returns true. False lets the caller try its own commands.
bool ProcessCommand(UINT id, int locationIndex, bool stopFirst) {
  if (const CUpdaterMenuCommand* command = FindUpdaterMenuCommand(id)) {
    RunUpdaterCommand(*command, locationIndex, stopFirst);
    return true;
  }
  switch (id) {
    case kTextSettingsItem:
    case kTextSettings:
      LaunchProgram(u"Skytune.exe", u"");
      LogMessage(u"ProcessCommand - Settings");
      return true;
    case kTextProductPage:
      OpenMakerPage(u"/products/nimbova/");
      return true;
    case kTextSupportForum:
      OpenMakerPage(u"/support/forum/");
      return true;
    case kTextNewsletter:
      OpenMakerPage(u"/newsletter/subscribe/");
      return true;
    case kTextMoreProducts:
      OpenMakerPage(u"/products/handheld/");
      return true;
    case kTextSatellitePassesVisible:
      OpenSatellitePassPage(locationIndex, false);
      return true;
    case kTextSatellitePassesFlares:
      OpenSatellitePassPage(locationIndex, true);
      return true;
    // 30498 and this switch's 30508 are the commands BuildDownloadCountersMenu gives its two reset
    // items; both sides must change together.
    case 30498:
      ResetDownloadCountersToday();
      return true;
    case 30508:
      ResetDownloadCountersTotal();
      return true;
    case kTextStopDownloads:
      // Recorded before the helpers are ended, so that the note already stands when they go.
      RecordDownloadStoppedByPerson();
      StopAllHelperProcesses(0);
      return true;
    default:
      // The last candidate: its false becomes the answer for an unknown id.
      return AutomaticUpdateCommand(id);
  }
}
