/*
 * Translates between updater requests and the command lines that carry them, and looks up what a
 * menu id asks for. One constant table pairs switches with words and serves both directions, so a
 * line built for a listed switch reads back as that same switch. A second table gives each menu id
 * its switch, argument form and stage; a caller can hand the first two to the formatter together
 * with a location. Neither table changes, so the lookups need no lock or set-up. The check for a
 * running updater uses neither and asks the markers instead.
 */
#include "core/signalling/UpdaterProtocol.h"

#include <cstdio>

#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/Verify.h"
#include "nvtexts/TextNames.h"

namespace {

// One row of the switch table. The word includes its leading slash and must contain no blank,
// because the reader ends a word at the first blank.
struct SwitchWord {
  UpdaterSwitch which;
  LPCWSTR word;
};

// Words are compared whole, so the order of rows does not matter even where one word begins
// another, as "/clear" does "/clearmap". Each switch and each word must stay unique, since both
// searches stop at the first match. UpdaterSwitch::kOther has no row and therefore no word.
const SwitchWord kSwitchWords[] = {
    {UpdaterSwitch::kAutomaticDownload, u"/automaticdownload"},
    {UpdaterSwitch::kAutomaticActiveSyncDownload, u"/automaticactivesyncdownload"},
    {UpdaterSwitch::kCmDownload, u"/cmdownload"},
    {UpdaterSwitch::kManualDownload, u"/manualdownload"},
    {UpdaterSwitch::kManualDownloadWeather, u"/manualdownloadweather"},
    {UpdaterSwitch::kManualDownloadWeatherCurrentConditions,
     u"/manualdownloadweathercurrentconditions"},
    {UpdaterSwitch::kManualDownloadWeatherForecast, u"/manualdownloadweatherforecast"},
    {UpdaterSwitch::kManualDownloadHistorical, u"/manualdownloadhistorical"},
    {UpdaterSwitch::kManualDownloadMap, u"/manualdownloadmap"},
    {UpdaterSwitch::kClear, u"/clear"},
    {UpdaterSwitch::kClearWeather, u"/clearweather"},
    {UpdaterSwitch::kClearMap, u"/clearmap"},
    {UpdaterSwitch::kClearEarthquakes, u"/clearearthquakes"},
    {UpdaterSwitch::kResetLocation, u"/resetlocation"},
    {UpdaterSwitch::kEarthquakeData, u"/earthquakedata"},
    {UpdaterSwitch::kTimeZoneDls, u"/timezonedls"},
    {UpdaterSwitch::kUpdateSystemTime, u"/updatesystemtime"},
    {UpdaterSwitch::kTestComms, u"/testcomms"},
    {UpdaterSwitch::kCheckVersions, u"/checkversions"},
    {UpdaterSwitch::kTemplateTest, u"/templatetest"},
    {UpdaterSwitch::kInstallIcons, u"/installicons"},
    {UpdaterSwitch::kInstallIconsQuietly, u"/installiconsquietly"},
    {UpdaterSwitch::kRebuildImageIcons, u"/rebuildimageicons"},
    {UpdaterSwitch::kAddLocationFromGpsPosition, u"/addlocationfromgpsposition"},
    {UpdaterSwitch::kAddLocationFromIpAddress, u"/addlocationfromipaddress"},
    {UpdaterSwitch::kAddLocationCloseToCoordinates, u"/addlocationclosettothesecoordinates"},
    {UpdaterSwitch::kConfigureDefaultLocations, u"/configuredefaultlocations"},
    {UpdaterSwitch::kCmNotificationInstall, u"/cmnotificationinstall"},
    {UpdaterSwitch::kCmNotificationUninstall, u"/cmnotificationuninstall"},
    {UpdaterSwitch::kDeleteVgaResources, u"/deletevgaresources"},
};

using A = UpdaterArguments;
using S = UpdaterSwitch;

// The stages are those of the data each command fetches; the clear, reset and online commands
// announce none. The online commands leave running helpers alone.
const CUpdaterMenuCommand kMenuCommands[] = {
    {kTextRefreshAll, S::kManualDownload, A::kNone, u"IDS_MENU_REFRESH_ALL", NV_UPDATING_STAGE_FORECAST,
     true},
    {kTextRefreshAllImages, S::kManualDownloadMap, A::kAllLocationsMaps, u"IDS_MENU_REFRESH_ALL_IMAGES",
     NV_UPDATING_STAGE_IMAGES, true},
    {kTextRefreshAllWeather, S::kManualDownloadWeather, A::kAllLocations, u"IDS_MENU_REFRESH_ALL_WEATHER",
     NV_UPDATING_STAGE_FORECAST, true},
    {kTextRefreshAllCurrent, S::kManualDownloadWeatherCurrentConditions, A::kAllLocations,
     u"IDS_MENU_REFRESH_ALL_CURRENT_CONDITIONS", NV_UPDATING_STAGE_CURRENT, true},
    {kTextRefreshAllForecasts, S::kManualDownloadWeatherForecast, A::kAllLocations, u"IDS_MENU_REFRESH_ALL_FORECAST",
     NV_UPDATING_STAGE_FORECAST, true},
    {kTextRefreshEverything, S::kManualDownload, A::kLocation, u"IDS_MENU_REFRESH_SELECTED",
     NV_UPDATING_STAGE_FORECAST, true},
    {kTextRefreshImages, S::kManualDownloadMap, A::kLocationAllMaps, u"IDS_MENU_REFRESH_SELECTED_IMAGES",
     NV_UPDATING_STAGE_IMAGES, true},
    {kTextRefreshWeather, S::kManualDownloadWeather, A::kLocation, u"IDS_MENU_REFRESH_SELECTED_WEATHER",
     NV_UPDATING_STAGE_FORECAST, true},
    {kTextRefreshCurrent, S::kManualDownloadWeatherCurrentConditions, A::kLocation,
     u"IDS_MENU_REFRESH_SELECTED_CURRENT_CONDITIONS", NV_UPDATING_STAGE_CURRENT, true},
    {kTextRefreshForecast, S::kManualDownloadWeatherForecast, A::kLocation, u"IDS_MENU_REFRESH_SELECTED_FORECAST",
     NV_UPDATING_STAGE_FORECAST, true},
    {kTextRefreshClock, S::kUpdateSystemTime, A::kNone, u"IDS_MENU_REFRESH_SYSTEM_TIME",
     NV_UPDATING_STAGE_CLOCK, true},
    {kTextRefreshAutomatic, S::kAutomaticDownload, A::kNone, u"IDS_MENU_REFRESH_AUTOMATIC",
     NV_UPDATING_STAGE_FORECAST, true},
    {kTextRefreshEarthquakes, S::kEarthquakeData, A::kNone, u"IDS_MENU_REFRESH_EARTHQUAKES",
     NV_UPDATING_STAGE_EARTHQUAKES, true},
    {kTextRefreshAllHistory, S::kManualDownloadHistorical, A::kAllLocations, u"IDS_MENU_REFRESH_ALL_HISTORICAL",
     NV_UPDATING_STAGE_HISTORICAL, true},
    {kTextRefreshHistory, S::kManualDownloadHistorical, A::kLocation, u"IDS_MENU_REFRESH_SELECTED_HISTORICAL",
     NV_UPDATING_STAGE_HISTORICAL, true},
    {kTextRefreshTimeZones, S::kTimeZoneDls, A::kNone, u"IDS_MENU_REFRESH_TIMEZONE_DLS", NV_UPDATING_STAGE_CLOCK,
     true},
    {kTextMapHomeScreen, S::kManualDownloadMap, A::kLocationShownMap,
     u"IDS_MENU_REFRESH_SELECTED_ICON_IMAGE_ONLY", NV_UPDATING_STAGE_IMAGES, true},
    {kTextClearEarthquakes, S::kClearEarthquakes, A::kNone, u"IDS_MENU_REFRESH_CLEAR_EARTHQUAKE_DATA",
     NV_UPDATING_STAGE_NONE, true},
    {kTextClearAll, S::kClear, A::kNone, u"IDS_MENU_REFRESH_CLEAR_ALL", NV_UPDATING_STAGE_NONE, true},
    {kTextClearAllMaps, S::kClearMap, A::kAllLocationsMaps, u"IDS_MENU_REFRESH_CLEAR_All_MAPS",
     NV_UPDATING_STAGE_NONE, true},
    {kTextClearAllWeather, S::kClearWeather, A::kAllLocations, u"IDS_MENU_REFRESH_CLEAR_ALL_WEATHER",
     NV_UPDATING_STAGE_NONE, true},
    {kTextClearLocation, S::kClear, A::kLocation, u"IDS_MENU_REFRESH_CLEAR_SELECTED", NV_UPDATING_STAGE_NONE,
     true},
    {kTextClearLocationMaps, S::kClearMap, A::kLocationAllMaps, u"IDS_MENU_REFRESH_CLEAR_SELECTED_MAPS",
     NV_UPDATING_STAGE_NONE, true},
    {kTextClearLocationWeather, S::kClearWeather, A::kLocation, u"IDS_MENU_REFRESH_CLEAR_SELECTED_WEATHER",
     NV_UPDATING_STAGE_NONE, true},
    {kTextResetLocation, S::kResetLocation, A::kLocation, u"IDS_MENU_REFRESH_RESET_SELECTED",
     NV_UPDATING_STAGE_NONE, true},
    {kTextTestConnection, S::kTestComms, A::kNone, u"IDS_MENU_ONLINE_TEST_COMMS", NV_UPDATING_STAGE_NONE, false},
    {kTextCheckNewVersions, S::kCheckVersions, A::kNone, u"IDS_MENU_ONLINE_CHECK_VERSIONS", NV_UPDATING_STAGE_NONE,
     false},
};

// The blanks that end a word when the numbers are read with "%s".
bool IsBlank(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The text at begin does not end at length but runs on into the arguments, so the lengths are
// compared first. With "/clearmap 3" the length is 9, which rules out "/clear" (6) although its
// characters agree. Case counts.
bool IsWord(LPCWSTR begin, size_t length, LPCWSTR word) {
  return std::char_traits<WCHAR>::length(word) == length &&
         std::char_traits<WCHAR>::compare(begin, word, length) == 0;
}

// The longest int, "-2147483648", takes 11 characters and a terminator, so 16 are enough. The
// characters are plain ASCII, so widening them one by one gives correct UTF-16.
std::u16string Number(int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  return std::u16string(digits, digits + std::char_traits<char>::length(digits));
}

}  // namespace

// Returns null for a switch without a row, kOther among them. The pointer refers to a string
// literal, so callers neither free it nor need to copy it.
LPCWSTR UpdaterSwitchWord(UpdaterSwitch which) {
  for (const SwitchWord& entry : kSwitchWords) {
    if (entry.which == which) return entry.word;
  }
  return nullptr;
}

// Reads the first word only and leaves the numbers after it alone. It expects the arguments
// without a program path in front, since a path would be taken as the word and give kOther.
UpdaterSwitch ReadUpdaterSwitch(LPCWSTR commandLine) {
  if (!commandLine) return UpdaterSwitch::kOther;
  LPCWSTR begin = commandLine;
  while (IsBlank(*begin)) ++begin;
  LPCWSTR end = begin;
  while (*end && !IsBlank(*end)) ++end;
  // Zero for an empty or all-blank line; no table word is empty, so such a line falls through to
  // kOther.
  const size_t length = (size_t)(end - begin);
  for (const SwitchWord& entry : kSwitchWords) {
    if (IsWord(begin, length, entry.word)) return entry.which;
  }
  return UpdaterSwitch::kOther;
}

// Only the six switches listed count; automatic, clock, earthquake and time zone requests give
// false. A switch added to the enumeration also gives false until it is listed here.
bool IsManualDownloadSwitch(UpdaterSwitch which) {
  switch (which) {
    case UpdaterSwitch::kManualDownload:
    case UpdaterSwitch::kManualDownloadWeather:
    case UpdaterSwitch::kManualDownloadWeatherCurrentConditions:
    case UpdaterSwitch::kManualDownloadWeatherForecast:
    case UpdaterSwitch::kManualDownloadHistorical:
    case UpdaterSwitch::kManualDownloadMap:
      return true;
    default:
      return false;
  }
}

// Builds the word followed by up to two numbers, location first and map second. For example,
// kClear with kLocation and location 3 gives "/clear 3". The location is ignored by the forms that
// name all locations or take no numbers, and it is not range-checked here.
std::u16string FormatUpdaterCommandLine(UpdaterSwitch which, UpdaterArguments arguments,
                                        int location) {
  LPCWSTR word = UpdaterSwitchWord(which);
  NV_VERIFY(word != nullptr);
  // A u16string must not be constructed from a null pointer, so an empty text stands in when the
  // switch has no word.
  std::u16string line = word ? word : u"";
  // There is no default branch: a form not listed here would add no numbers, so a new one needs
  // its own case.
  switch (arguments) {
    case A::kNone:
      break;
    case A::kAllLocations:
      line += u" " + Number(NV_UPDATER_ALL_LOCATIONS);
      break;
    case A::kAllLocationsMaps:
      line += u" " + Number(NV_UPDATER_ALL_LOCATIONS) + u" " + Number(NV_UPDATER_ALL_MAPS);
      break;
    case A::kLocation:
      line += u" " + Number(location);
      break;
    case A::kLocationAllMaps:
      line += u" " + Number(location) + u" " + Number(NV_UPDATER_ALL_MAPS);
      break;
    case A::kLocationShownMap:
      line += u" " + Number(location) + u" " + Number(NV_UPDATER_DISPLAYED_MAP);
      break;
  }
  return line;
}

// The result points into the constant table, so it stays valid while the code is loaded and must
// not be freed. Null means that the id is not an updater command, which callers have to test
// before using it.
const CUpdaterMenuCommand* FindUpdaterMenuCommand(UINT id) {
  for (const CUpdaterMenuCommand& command : kMenuCommands) {
    if (command.id == id) return &command;
  }
  return nullptr;
}

// True as soon as one of the five markers is held; an updater doing something else counts only if
// it holds one of them. The answer describes one moment: a marker may be taken or released right
// after it was tested.
bool IsUpdaterAtWork() {
  static const LPCWSTR kMarkers[] = {NV_UPDATER_DOWNLOAD_MARKER, NV_UPDATER_ADD_LOCATION_GPS_MARKER,
                                     NV_UPDATER_ADD_LOCATION_IP_MARKER,
                                     NV_UPDATER_ADD_LOCATION_POSITION_MARKER,
                                     NV_UPDATER_TEST_COMMS_MARKER};
  for (LPCWSTR marker : kMarkers)
    if (IsMarkerHeld(marker)) return true;
  return false;
}

// Builds the template test line, the one form that carries texts: with file "a b.txt", code "X1"
// and handle value 418 it gives /templatetest "a b.txt" "X1" 418. Both pointers must be non-null,
// because they are copied into strings straight away.
std::u16string FormatUpdaterCommandLine(UpdaterSwitch which, LPCWSTR templateFile,
                                        LPCWSTR locationCode, HWND window) {
  NV_VERIFY(which == UpdaterSwitch::kTemplateTest && templateFile && locationCode);
  const std::u16string file(templateFile);
  const std::u16string code(locationCode);
  // The texts are wrapped in quotes without any escaping, so a quote inside one would end it early
  // and shift the arguments after it. Such input yields an empty line, which the caller must treat
  // as a refusal and not start the updater with.
  if (file.find(u'"') != std::u16string::npos || code.find(u'"') != std::u16string::npos) return u"";
  char digits[32];
  // The window handle travels as a decimal number, so 0x1A2 is written as 418.
  std::snprintf(digits, sizeof digits, "%ld", (long)(uintptr_t)window);
  const std::u16string handle(digits, digits + std::char_traits<char>::length(digits));
  // The quotes keep a file name or code that contains blanks together as one argument; the handle
  // needs none.
  return std::u16string(UpdaterSwitchWord(which)) + u" \"" + file + u"\" \"" + code + u"\" " + handle;
}
