// The protocol between the suite's programs and the updater, in one place: the program's file,
// the switch words of its command line, the values that stand for "all" in place of an index,
// the stages of "Nimbova Updating" and the menu commands that start it.
//
// Every program that starts the updater (the console, the home-screen item, the settings
// program, the weather library, the installer library, the connection stub) and the updater's
// own dispatch read the words from here, so a word cannot differ between the side that writes a
// command line and the side that reads it.
//
// A command line is one switch word, then its arguments separated by blanks: "%s %d" for a
// location index, "%s %d %d" for a location and a map index, or what the switch itself takes (a
// folder, two coordinates, a template file with a location code and a window handle). The switch
// is the first word, compared exactly and with case.
#pragma once

#include <string>

#include "platform/base/types.h"

#define NV_UPDATER_PROGRAM_FILE u"nvupdater.exe"
// The class and title of the updater's message window; another program that must end one
// updater finds that process's window by this title.
#define NV_UPDATER_WINDOW_NAME u"NVUpdater"

// In place of a location index: every location. In place of a map index: every map.
#define NV_UPDATER_ALL_LOCATIONS 99
#define NV_UPDATER_ALL_MAPS 99
// In place of a map index: the map the location shows.
#define NV_UPDATER_DISPLAYED_MAP 1000

// Stages of "Nimbova Updating" (wParam): what the updater is fetching now.
#define NV_UPDATING_STAGE_REMEMBERED 0  // BroadcastUpdating: the stage remembered last
#define NV_UPDATING_STAGE_EARTHQUAKES 1
#define NV_UPDATING_STAGE_CLOCK 2    // device clock or time zones
#define NV_UPDATING_STAGE_CURRENT 3  // current conditions
#define NV_UPDATING_STAGE_FORECAST 4
#define NV_UPDATING_STAGE_HISTORICAL 5
#define NV_UPDATING_STAGE_IMAGES 6  // maps and images
// A command that broadcasts no stage.
#define NV_UPDATING_STAGE_NONE (-1)

// Every switch the updater knows. kOther is any other first word, or none: an automatic
// download, as "/automaticdownload" is.
enum class UpdaterSwitch {
  kAutomaticDownload,
  kAutomaticActiveSyncDownload,
  kCmDownload,
  kManualDownload,
  kManualDownloadWeather,
  kManualDownloadWeatherCurrentConditions,
  kManualDownloadWeatherForecast,
  kManualDownloadHistorical,
  kManualDownloadMap,
  kClear,
  kClearWeather,
  kClearMap,
  kClearEarthquakes,
  kResetLocation,
  kEarthquakeData,
  kTimeZoneDls,
  kUpdateSystemTime,
  kTestComms,
  kCheckVersions,
  kTemplateTest,
  kInstallIcons,
  kInstallIconsQuietly,
  kRebuildImageIcons,
  kAddLocationFromGpsPosition,
  kAddLocationFromIpAddress,
  kAddLocationCloseToCoordinates,
  kConfigureDefaultLocations,
  kCmNotificationInstall,
  kCmNotificationUninstall,
  kDeleteVgaResources,
  kOther,
};

// The word of a switch, such as u"/manualdownload"; null for kOther.
[[nodiscard]] LPCWSTR UpdaterSwitchWord(UpdaterSwitch which);

// The switch that the command line's first word (after leading blanks) is exactly; kOther for
// any other word, an empty line or null.
[[nodiscard]] UpdaterSwitch ReadUpdaterSwitch(LPCWSTR commandLine);

// Whether the switch is one of the "/manualdownload" forms (weather, its two parts, history,
// maps or everything).
[[nodiscard]] bool IsManualDownloadSwitch(UpdaterSwitch which);

// ---- Command lines ----

// How the numbers follow the switch.
enum class UpdaterArguments {
  kNone,              // the switch alone
  kAllLocations,      // "%s 99"
  kAllLocationsMaps,  // "%s 99 99"
  kLocation,          // "%s %d": the location index given
  kLocationAllMaps,   // "%s %d 99"
  kLocationShownMap,  // "%s %d 1000"
};

// The command line of the switch with its numbers, location being the index given.
[[nodiscard]] std::u16string FormatUpdaterCommandLine(UpdaterSwitch which,
                                                      UpdaterArguments arguments, int location);

// The template test's command line: the switch, the template file and the location code each
// in double quotes, and the window that takes the test's lines as a decimal number. Empty when
// the file or the code holds a double quote, which would end its part early and let the rest
// of the text pass for other arguments.
[[nodiscard]] std::u16string FormatUpdaterCommandLine(UpdaterSwitch which, LPCWSTR templateFile,
                                                      LPCWSTR locationCode, HWND window);
// dwData of the WM_COPYDATA that carries one line of the template test to that window: the line
// as UTF-16 text with its terminator, cbData its size in bytes.
#define NV_TEMPLATE_TEST_COPYDATA 1324

// ---- The menu commands that start the updater ----

// One command of the refresh, clear and online menus: its menu id, the command line it starts
// the updater with, the name the starting program logs, the stage it announces
// (NV_UPDATING_STAGE_NONE: none) and whether the running helper processes are ended first.
struct CUpdaterMenuCommand {
  UINT id;
  UpdaterSwitch which;
  UpdaterArguments arguments;
  LPCWSTR name;
  int stage;
  bool stopsHelpersFirst;
};

// The command of the menu id, or null when the id starts no updater.
[[nodiscard]] const CUpdaterMenuCommand* FindUpdaterMenuCommand(UINT id);

// ---- Whether the updater is at work ----

// The markers (named events) the updater's tasks hold while they run; a second start of the same
// task finds its marker and leaves. The download tasks (manual and automatic) share one.
#define NV_UPDATER_DOWNLOAD_MARKER u"NVUpdater"
#define NV_UPDATER_ICON_SEARCH_MARKER u"NVUpdaterIconSearch"
#define NV_UPDATER_REBUILD_ICONS_MARKER u"NVUpdaterRebuildIcons"
#define NV_UPDATER_VERSION_CHECK_MARKER u"NVUpdaterVersionChecker"
#define NV_UPDATER_TEST_COMMS_MARKER u"NVUpdaterTestCommsConnection"
#define NV_UPDATER_LOCAL_PROCESSING_MARKER u"NVUpdaterLocalProcessing"
#define NV_UPDATER_ADD_LOCATION_GPS_MARKER u"NVUpdateAddLocationUsingGPS"
#define NV_UPDATER_ADD_LOCATION_IP_MARKER u"NVUpdateAddLocationUsingIPAddress"
#define NV_UPDATER_ADD_LOCATION_POSITION_MARKER u"NVUpdateAddNearestLocationToPosition"

// Whether an updater task that tells of its work ("Nimbova Updating") still runs: one of the
// markers its downloading tasks hold (downloads, adding a location by GPS, address or position,
// the connection test). A marker vanishes with its process, a killed one included, so this
// tells a program whose "Update Finished" never came that nothing is updating any more.
[[nodiscard]] bool IsUpdaterAtWork();
