// The window-free commands of the console's menus (see ProcessCommand.h for why they stand
// apart from the window's own ones).
#include "console/commands/ProcessCommand.h"

#include <string>

#include "core/locations/SatellitePassPage.h"
#include "core/log/DebugLog.h"
#include "core/base/LanguageLibrary.h"
#include "core/options/NVUpdateOptions.h"
#include "core/base/ProgramEnvironment.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/Signalling.h"
#include "core/text/SharedString.h"
#include "core/update/AutomaticUpdate.h"
#include "core/update/DownloadCounters.h"

namespace {

// Marks a command that announces no update: RunUpdaterCommand returns once the program is
// launched.
constexpr int kNoStage = -1;

// One updater command: its switch, how the numbers follow it, its log text and its stage.
enum class Numbers { kNone, kAll, kAllAll, kIndex, kIndexAll, kIndexIcon };
struct UpdaterCommand {
  UINT id;
  LPCWSTR sw;
  Numbers numbers;
  LPCWSTR log;
  // Handed to BroadcastUpdating after the launch, unless it is kNoStage.
  int stage;
  // Takes effect only together with the caller's stopFirst; either one being false leaves running
  // helpers alone.
  bool stopFirst;
};

// ProcessCommand takes the first row with a matching id, so an id must stand here once and must
// not also be a case of its switch, which would never be reached. Rows may share a switch word:
// 31401 and 31406 differ in the numbers that follow it.
const UpdaterCommand kUpdaterCommands[] = {
    {31401, u"/manualdownload", Numbers::kNone, u"IDS_MENU_REFRESH_ALL", 4, true},
    {31402, u"/manualdownloadmap", Numbers::kAllAll, u"IDS_MENU_REFRESH_ALL_IMAGES", 6, true},
    {31403, u"/manualdownloadweather", Numbers::kAll, u"IDS_MENU_REFRESH_ALL_WEATHER", 4, true},
    {31404, u"/manualdownloadweathercurrentconditions", Numbers::kAll,
     u"IDS_MENU_REFRESH_ALL_CURRENT_CONDITIONS", 3, true},
    {31405, u"/manualdownloadweatherforecast", Numbers::kAll, u"IDS_MENU_REFRESH_ALL_FORECAST", 4, true},
    {31406, u"/manualdownload", Numbers::kIndex, u"IDS_MENU_REFRESH_SELECTED", 4, true},
    {31407, u"/manualdownloadmap", Numbers::kIndexAll, u"IDS_MENU_REFRESH_SELECTED_IMAGES", 6, true},
    {31408, u"/manualdownloadweather", Numbers::kIndex, u"IDS_MENU_REFRESH_SELECTED_WEATHER", 4, true},
    {31409, u"/manualdownloadweathercurrentconditions", Numbers::kIndex,
     u"IDS_MENU_REFRESH_SELECTED_CURRENT_CONDITIONS", 3, true},
    {31410, u"/manualdownloadweatherforecast", Numbers::kIndex, u"IDS_MENU_REFRESH_SELECTED_FORECAST", 4, true},
    {31411, u"/updatesystemtime", Numbers::kNone, u"IDS_MENU_REFRESH_SYSTEM_TIME", 2, true},
    {31412, u"/automaticdownload", Numbers::kNone, u"IDS_MENU_REFRESH_AUTOMATIC", 4, true},
    {31413, u"/earthquakedata", Numbers::kNone, u"IDS_MENU_REFRESH_EARTHQUAKES", 1, true},
    {31414, u"/manualdownloadhistorical", Numbers::kAll, u"IDS_MENU_REFRESH_ALL_HISTORICAL", 5, true},
    {31415, u"/manualdownloadhistorical", Numbers::kIndex, u"IDS_MENU_REFRESH_SELECTED_HISTORICAL", 5, true},
    {31416, u"/timezonedls", Numbers::kNone, u"IDS_MENU_REFRESH_TIMEZONE_DLS", 2, true},
    {31430, u"/manualdownloadmap", Numbers::kIndexIcon, u"IDS_MENU_REFRESH_SELECTED_ICON_IMAGE_ONLY", 6, true},
    {31419, u"/clearearthquakes", Numbers::kNone, u"IDS_MENU_REFRESH_CLEAR_EARTHQUAKE_DATA", kNoStage, true},
    {31421, u"/clear", Numbers::kNone, u"IDS_MENU_REFRESH_CLEAR_ALL", kNoStage, true},
    {31422, u"/clearmap", Numbers::kAllAll, u"IDS_MENU_REFRESH_CLEAR_All_MAPS", kNoStage, true},
    {31423, u"/clearweather", Numbers::kAll, u"IDS_MENU_REFRESH_CLEAR_ALL_WEATHER", kNoStage, true},
    {31424, u"/clear", Numbers::kIndex, u"IDS_MENU_REFRESH_CLEAR_SELECTED", kNoStage, true},
    {31425, u"/clearmap", Numbers::kIndexAll, u"IDS_MENU_REFRESH_CLEAR_SELECTED_MAPS", kNoStage, true},
    {31426, u"/clearweather", Numbers::kIndex, u"IDS_MENU_REFRESH_CLEAR_SELECTED_WEATHER", kNoStage, true},
    {31427, u"/resetlocation", Numbers::kIndex, u"IDS_MENU_REFRESH_RESET_SELECTED", kNoStage, true},
    {30223, u"/testcomms", Numbers::kNone, u"IDS_MENU_ONLINE_TEST_COMMS", kNoStage, false},
    {30229, u"/checkversions", Numbers::kNone, u"IDS_MENU_ONLINE_CHECK_VERSIONS", kNoStage, false},
};

// Puts the numbers behind the switch, with 99 where a command means all instead of one index. For
// index 3, row 31406 gives "/manualdownload 3", 31407 gives "/manualdownloadmap 3 99" and 31430
// gives "/manualdownloadmap 3 1000"; row 31402 gives "/manualdownloadmap 99 99" whatever the
// index. The index is written as it comes, unchecked.
SharedString Arguments(const UpdaterCommand& c, int index) {
  SharedString text;
  switch (c.numbers) {
    case Numbers::kNone: text = SharedString(c.sw); break;
    case Numbers::kAll: text.Format(u"%s 99", c.sw); break;
    case Numbers::kAllAll: text.Format(u"%s 99 99", c.sw); break;
    case Numbers::kIndex: text.Format(u"%s %d", c.sw, index); break;
    case Numbers::kIndexAll: text.Format(u"%s %d 99", c.sw, index); break;
    case Numbers::kIndexIcon: text.Format(u"%s %d %d", c.sw, index, 1000); break;
  }
  return text;
}

void RunUpdaterCommand(const UpdaterCommand& c, int index, bool stopFirst) {
  // Has to come before the launch, since stopping the helpers afterwards could end the updater
  // just started.
  if (stopFirst && c.stopFirst) StopAllHelperProcesses(0);
  // This id is logged before its arguments are built, the others after; each command gets one log
  // line.
  if (c.id == 31413) LogMessage(u"ProcessCommand - %s", c.log);
  SharedString arguments = Arguments(c, index);
  if (c.id != 31413) LogMessage(u"ProcessCommand - %s", c.log);
  LaunchProgram(u"nvupdater.exe", arguments.GetText());
  if (c.stage == kNoStage) return;
  // Only commands with a stage get here: the start is broadcast first, then the update is marked
  // pending, then the stage is sent.
  BroadcastUpdateStarted();
  SetUpdatePending();
  BroadcastUpdating(c.stage);
}

// A site stored under the user's registry key takes precedence; a value that is absent, unreadable
// or empty gives the built-in default.
SharedString MakerSite() {
  std::u16string stored;
  if (RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_MAKER_WEB_SITE, &stored) && !stored.empty()) {
    return SharedString(stored.c_str());
  }
  return SharedString(NV_MAKER_WEB_SITE_DEFAULT);
}

// Site and path are joined with nothing between them, so the path has to bring its own leading
// slash, as the callers' paths do.
void OpenMakerPage(LPCWSTR path) {
  SharedString address;
  address.Format(u"%s%s", MakerSite().GetText(), path);
  OpenUrl(address.GetText());
}

// The switch of one kind of automatic update: a connection whose updates are off gets them
// back with only this kind on; otherwise the kind flips.
template <typename Is, typename Set>
void ToggleKind(bool cellular, Is is, Set set) {
  CNVUpdateOptions& o = g_NVUpdateOptions;
  if (o.AreUpdatesDisabledFor(true, cellular)) {
    // The order matters: the second call leaves the connection's updates on. The other way round
    // they would end up off, and the kind set next would belong to a connection that is still
    // disabled.
    o.SetUpdatesDisabled(true, cellular, true);
    o.SetUpdatesDisabled(false, cellular, false);
    (o.*set)(true, true, cellular);
  } else {
    (o.*set)(!(o.*is)(true, cellular), true, cellular);
  }
}

// Handles the switches of automatic updating, which come in two parallel blocks of ids, one for
// cellular and one for the other connections. False means the id is in neither, and ProcessCommand
// passes that on to its caller.
bool AutomaticUpdateCommand(UINT id) {
  bool cellular = (id >= 31631 && id <= 31639) || id == 31654;
  bool other = (id >= 31641 && id <= 31649) || id == 31655;
  if (!cellular && !other) return false;
  CNVUpdateOptions& o = g_NVUpdateOptions;
  // Maps both blocks to the same kinds 0 to 9: 31633 and 31643 both give 3, the images. Kind 0 has
  // ids outside the blocks, 31654 and 31655, because 31630 and 31640 are not accepted above.
  UINT kind = cellular ? (id == 31654 ? 0 : id - 31630) : (id == 31655 ? 0 : id - 31640);
  // The value before the command; a case that needs the new one must ask again.
  bool disabled = o.AreUpdatesDisabledFor(true, cellular);
  switch (kind) {
    case 0: ToggleKind(cellular, &CNVUpdateOptions::IsHistoricalEnabledFor, &CNVUpdateOptions::SetHistoricalEnabled); break;
    case 1: ToggleKind(cellular, &CNVUpdateOptions::IsCurrentConditionsEnabledFor, &CNVUpdateOptions::SetCurrentConditionsEnabled); break;
    case 2: ToggleKind(cellular, &CNVUpdateOptions::IsForecastEnabledFor, &CNVUpdateOptions::SetForecastEnabled); break;
    case 3: ToggleKind(cellular, &CNVUpdateOptions::IsImagesEnabledFor, &CNVUpdateOptions::SetImagesEnabled); break;
    case 4: ToggleKind(cellular, &CNVUpdateOptions::IsEarthquakesEnabledFor, &CNVUpdateOptions::SetEarthquakesEnabled); break;
    case 5: ToggleKind(cellular, &CNVUpdateOptions::IsClockUpdateEnabledFor, &CNVUpdateOptions::SetClockUpdateEnabled); break;
    // Not a switch: choosing it again makes the same call and never turns updates off.
    case 6: o.SetUpdatesDisabled(false, cellular, true); break;
    case 7:
      o.SetUpdatesDisabled(!disabled, cellular, false);
      // Asked afresh after the change, so the helpers are stopped only when updates have just gone
      // off. The stop is not limited to this connection's work.
      if (o.AreUpdatesDisabledFor(true, cellular)) StopAllHelperProcesses(0);
      break;
    case 8:
      // 31638 is the cellular connection switch; 31648 the home-only switch of the others.
      if (cellular) {
        o.SetConnectionTypeAllowed(!o.IsConnectionTypeAllowed(true), true);
      } else if (disabled) {
        // With updates off, choosing home-only turns them on and sets home-only, whatever it was
        // before. Just flipping it could clear the option and would leave updates off.
        o.SetUpdatesDisabled(false, false, false);
        o.SetHomeLocationOnly(true, false);
      } else {
        o.SetHomeLocationOnly(!o.IsHomeLocationOnlyFor(true, false), false);
      }
      break;
    case 9:
      // 31639 is the cellular home-only switch; 31649 the others' connection switch.
      if (!cellular) {
        // Flips whether connections other than cellular may be used, without looking at whether
        // their updates are disabled.
        o.SetConnectionTypeAllowed(!o.IsConnectionTypeAllowed(false), false);
      } else if (disabled) {
        // The cellular counterpart of kind 8's home-only branch: updates come back on and
        // home-only is set, not flipped.
        o.SetUpdatesDisabled(false, true, false);
        o.SetHomeLocationOnly(true, true);
      } else {
        o.SetHomeLocationOnly(!o.IsHomeLocationOnlyFor(true, true), true);
      }
      break;
    default: return false;
  }
  return true;
}

}  // namespace

// Takes a bare file name and looks for it in the install folder, so the install path must be
// loaded before the first launch. The result is that of LaunchApplication.
bool LaunchProgram(LPCWSTR fileName, LPCWSTR arguments) {
  SharedString path;
  path.Format(u"%s\\%s", g_DataPaths.m_InstallPath.GetText(), fileName);
  return LaunchApplication(path.GetText(), arguments, true);
}

// Looks in the updater table first, then among the single ids, then among the automatic-update
// switches. True says that the id was known, not that a program started: launch results are
// dropped. False lets the window offer the command to the current view.
bool ProcessCommand(UINT id, int locationIndex, bool stopFirst) {
  for (const UpdaterCommand& c : kUpdaterCommands) {
    if (c.id != id) continue;
    RunUpdaterCommand(c, locationIndex, stopFirst);
    return true;
  }
  switch (id) {
    case 30151:
    case 46000:
      LaunchProgram(u"Skytune.exe", u"");
      LogMessage(u"ProcessCommand - Settings");
      return true;
    case 30225: OpenMakerPage(u"/products/nimbova/"); return true;
    case 30226: OpenMakerPage(u"/support/forum/"); return true;
    case 30243: OpenMakerPage(u"/newsletter/subscribe/"); return true;
    case 30244: OpenMakerPage(u"/products/handheld/"); return true;
    // Both ids open the satellite page for the given location and differ only in the flag passed.
    case 30227: OpenSatellitePassPage(locationIndex, false); return true;
    case 30228: OpenSatellitePassPage(locationIndex, true); return true;
    case 30498: ResetDownloadCountersToday(); return true;
    case 30508: ResetDownloadCountersTotal(); return true;
    // Stopping is the command itself here, so the caller's stopFirst plays no part.
    case 31428: StopAllHelperProcesses(0); return true;
    default: return AutomaticUpdateCommand(id);
  }
}
