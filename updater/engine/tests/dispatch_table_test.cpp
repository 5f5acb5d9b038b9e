// The command-line dispatch as tables: which task each switch selects with its marker and
// process-id value, which commands count as manual, what each download switch asks for, and
// what the clear and reset commands do over a list of locations.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/UpdaterProtocol.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "updater/engine/shell/UpdaterCommand.h"
#include "updater/engine/shell/UpdaterTasks.h"

namespace {

// Lets the tests compare names that may be null as ordinary strings. A null pointer becomes
// "(none)", so it stays distinct from an empty name, which converts to "", and a failing check
// prints readable UTF-8 instead of an address.
std::string U8(LPCWSTR text) { return text ? nvtext::ToUtf8(text) : std::string("(none)"); }

// One row of expected dispatch results. The rows are filled by position, so a field added or moved
// here has to be added or moved in every row of the table, and the neighbouring bools would swap
// without a compile error.
struct SelectionCase {
  LPCWSTR commandLine;
  UpdaterTask task;
  // In the table the immediate rows are exactly those with neither marker nor process-id value:
  // such a task takes no part in the single-instance step.
  bool immediate;
  LPCWSTR marker;
  // False for the local clear and reset commands and for the icon rebuild, which carry a marker
  // name all the same. The immediate tasks have no name and are false too.
  bool createMarker;
  LPCWSTR processIdValue;
  // Manual and automatic downloads share one marker and one process-id value and differ here: a
  // manual download replaces the instance that is running, an automatic one gives way to it.
  bool endsOther;
  // True just for the manual and automatic download tasks. The clock, time zone and earthquake
  // switches count as well, because they select the manual download task.
  bool downloadTask;
};

// Any first word that is no known switch falls through to the automatic download, and so does an
// empty line. "/checkversionsnow" therefore does not start the version check, although it begins
// with that switch, and "now /checkversions" does not either, because its first word is "now".
// Leading blanks are skipped before the word is taken. A new switch needs a row here, since
// without one a misspelling would simply behave like an automatic download.
const SelectionCase kSelectionCases[] = {
    {u"/installicons", kTaskIconSearch, false, u"NVUpdaterIconSearch", true,
     u"ProcID_NVUpdater_IconSearch", false, false},
    {u"/installiconsquietly \\Storage Card\\icons", kTaskIconSearch, false, u"NVUpdaterIconSearch",
     true, u"ProcID_NVUpdater_IconSearch", false, false},
    {u"/rebuildimageicons", kTaskRebuildImageIcons, false, u"NVUpdaterRebuildIcons", false,
     u"ProcID_NVUpdater_RebuildImageIcons", false, false},
    {u"/checkversions", kTaskVersionCheck, false, u"NVUpdaterVersionChecker", true,
     u"ProcID_NVUpdater_OnlineCheck", true, false},
    {u"/testcomms", kTaskTestComms, false, u"NVUpdaterTestCommsConnection", true,
     u"ProcID_NVUpdater_TestComms", true, false},
    {u"/clear", kTaskLocalProcessing, false, u"NVUpdaterLocalProcessing", false,
     u"ProcID_NVUpdater_LocalProcessing", false, false},
    {u"/clearmap 2 1", kTaskLocalProcessing, false, u"NVUpdaterLocalProcessing", false,
     u"ProcID_NVUpdater_LocalProcessing", false, false},
    {u"/clearweather", kTaskLocalProcessing, false, u"NVUpdaterLocalProcessing", false,
     u"ProcID_NVUpdater_LocalProcessing", false, false},
    {u"/clearearthquakes", kTaskLocalProcessing, false, u"NVUpdaterLocalProcessing", false,
     u"ProcID_NVUpdater_LocalProcessing", false, false},
    {u"/resetlocation 5", kTaskLocalProcessing, false, u"NVUpdaterLocalProcessing", false,
     u"ProcID_NVUpdater_LocalProcessing", false, false},
    {u"/deletevgaresources", kTaskDeleteVgaResources, true, nullptr, false, nullptr, false, false},
    {u"/cmnotificationinstall", kTaskNotificationInstall, true, nullptr, false, nullptr, false,
     false},
    {u"/cmnotificationuninstall", kTaskNotificationUninstall, true, nullptr, false, nullptr, false,
     false},
    {u"/configuredefaultlocations", kTaskConfigureDefaultLocations, true, nullptr, false, nullptr,
     false, false},
    {u"/addlocationfromipaddress", kTaskAddLocationFromIpAddress, false,
     u"NVUpdateAddLocationUsingIPAddress", true, u"ProcID_NVUpdater_AddLocationUsingIPAddress",
     true, false},
    {u"/manualdownload", kTaskManualDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", true, true},
    {u"/manualdownload 3", kTaskManualDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", true, true},
    {u"/manualdownloadmap 2 1000", kTaskManualDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", true, true},
    {u"/manualdownloadweather", kTaskManualDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", true, true},
    {u"/manualdownloadweathercurrentconditions 1", kTaskManualDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", true, true},
    {u"/manualdownloadweatherforecast", kTaskManualDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", true, true},
    {u"/manualdownloadhistorical", kTaskManualDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", true, true},
    {u"/updatesystemtime", kTaskManualDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", true, true},
    {u"/timezonedls", kTaskManualDownload, false, u"NVUpdater", true, u"ProcID_NVUpdater_Download",
     true, true},
    {u"/earthquakedata", kTaskManualDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", true, true},
    {u"/templatetest \"a.cwf\" \"X\" 77", kTaskTemplateTest, true, nullptr, false, nullptr, false,
     false},
    {u"/addlocationfromgpsposition", kTaskAddLocationFromGps, false, u"NVUpdateAddLocationUsingGPS",
     true, u"ProcID_NVUpdater_AddLocationUsingGPS", true, false},
    {u"/addlocationclosettothesecoordinates 51.5 0.1", kTaskAddLocationNearCoordinates, false,
     u"NVUpdateAddNearestLocationToPosition", true,
     u"ProcID_NVUpdater_AddNearestLocationToPosition", true, false},
    {u"/cmdownload", kTaskAutomaticDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", false, true},
    {u"/automaticdownload", kTaskAutomaticDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", false, true},
    {u"/automaticactivesyncdownload", kTaskAutomaticDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", false, true},
    {u"", kTaskAutomaticDownload, false, u"NVUpdater", true, u"ProcID_NVUpdater_Download", false,
     true},
    {u"/whatever", kTaskAutomaticDownload, false, u"NVUpdater", true, u"ProcID_NVUpdater_Download",
     false, true},
    // Switches are compared with case.
    {u"/ManualDownload", kTaskAutomaticDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", false, true},
    // The first word decides, and only as a whole word.
    {u"/manualdownload /checkversions", kTaskManualDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", true, true},
    {u"  /checkversions", kTaskVersionCheck, false, u"NVUpdaterVersionChecker", true,
     u"ProcID_NVUpdater_OnlineCheck", true, false},
    {u"/checkversionsnow", kTaskAutomaticDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", false, true},
    {u"now /checkversions", kTaskAutomaticDownload, false, u"NVUpdater", true,
     u"ProcID_NVUpdater_Download", false, true},
};

// Runs each row through the selection and compares the whole identity, not just the task, because
// the marker, the process-id value and the flags together decide how instances treat each other.
TEST(DispatchTable, EachSwitchSelectsItsTaskMarkerAndProcessIdValue) {
  for (const SelectionCase& c : kSelectionCases) {
    SCOPED_TRACE(U8(c.commandLine));
    const CUpdaterTaskIdentity& identity = SelectUpdaterTask(c.commandLine);
    EXPECT_EQ(identity.task, c.task);
    EXPECT_EQ(identity.immediate, c.immediate);
    // Compared as text through U8: the expected and the actual name are separate literals, so
    // comparing their pointers would prove nothing, and either one may be null.
    EXPECT_EQ(U8(identity.markerName), U8(c.marker));
    EXPECT_EQ(identity.createMarker, c.createMarker);
    EXPECT_EQ(U8(identity.processIdValue), U8(c.processIdValue));
    EXPECT_EQ(identity.endsOtherInstance, c.endsOther);
    EXPECT_EQ(identity.downloadTask, c.downloadTask);
  }
  // A null command line is accepted and treated like an empty one. It stands outside the table
  // because the rows are also meant to hold text that can be shown and parsed.
  EXPECT_EQ(SelectUpdaterTask(nullptr).task, kTaskAutomaticDownload);
}

// What the other programs write is what the dispatch reads: every menu command's line reaches
// its own task, and an automatic download only where the menu asks for one.
TEST(DispatchTable, EveryMenuCommandLineReachesItsTask) {
  // Counts the commands found, because the loop skips ids without a command and would pass without
  // checking anything if the lookup found none.
  int commands = 0;
  for (UINT id = 30000; id < 32000; ++id) {
    const CUpdaterMenuCommand* command = FindUpdaterMenuCommand(id);
    if (!command) continue;
    ++commands;
    // The 2 plays the part of the location on display; it reaches the line only for commands whose
    // arguments ask for it.
    const std::u16string line = FormatUpdaterCommandLine(command->which, command->arguments, 2);
    SCOPED_TRACE(U8(line.c_str()));
    // Compares two yes/no answers, so it fails both ways: when an automatic command lands on
    // another task, and when the line of any other command is not recognised and drops to the
    // automatic fallback. It does not check which of the other tasks was reached.
    EXPECT_EQ(SelectUpdaterTask(line.c_str()).task == kTaskAutomaticDownload,
              command->which == UpdaterSwitch::kAutomaticDownload);
  }
  // The exact number of menu commands with ids from 30000 to 31999. Adding or removing a command
  // in that range means changing this figure too.
  EXPECT_EQ(commands, 27);

  // One request serves both fills below. The first leaves location 2 in it, so the second check
  // passes only if the all-locations command really overwrites the index.
  CDownloadRequest request;
  FillDownloadRequest(FormatUpdaterCommandLine(UpdaterSwitch::kManualDownloadMap,
                                               UpdaterArguments::kLocationShownMap, 2)
                          .c_str(),
                      &request);
  EXPECT_EQ(request.locationIndex, 2);
  // The displayed map travels as a reserved map value through the command line and must come back
  // out as the same value, not as a map number.
  EXPECT_EQ(request.mapIndex, NV_UPDATER_DISPLAYED_MAP);
  FillDownloadRequest(FormatUpdaterCommandLine(UpdaterSwitch::kManualDownloadWeather,
                                               UpdaterArguments::kAllLocations, 2)
                          .c_str(),
                      &request);
  EXPECT_EQ(request.locationIndex, NV_UPDATER_ALL_LOCATIONS);
}

// The answer is automatic unless the first whole word is one of the manual switches. That is
// broader than the automatic download task: "/testcomms", "/clear" and "/installicons" count as
// automatic here although they select tasks of their own.
TEST(DispatchTable, ManualCommandsAreNotAutomatic) {
  const LPCWSTR manual[] = {u"/manualdownload",
                            u"/manualdownload 2",
                            u"/manualdownloadmap",
                            u"/manualdownloadweather",
                            u"/manualdownloadweathercurrentconditions",
                            u"/manualdownloadweatherforecast",
                            u"/manualdownloadhistorical",
                            u"/checkversions",
                            u"/updatesystemtime",
                            u"/timezonedls",
                            u"/earthquakedata"};
  for (LPCWSTR line : manual) EXPECT_FALSE(IsAutomaticCommandLine(line)) << U8(line);
  // The last two lines guard the word matching: a longer word that starts with a manual switch is
  // not that switch, and a manual switch in second place does not count.
  const LPCWSTR automatic[] = {u"/automaticdownload",
                               u"/cmdownload",
                               u"/automaticactivesyncdownload",
                               u"/testcomms",
                               u"/clear",
                               u"/installicons",
                               u"",
                               u"/manualdownloadx",
                               u"x /manualdownload"};
  for (LPCWSTR line : automatic) EXPECT_TRUE(IsAutomaticCommandLine(line)) << U8(line);
}

// Reading starts after the first word and stops at the first word that is not a whole number, so
// the result is how many leading numbers were found. "/clearmap 4 x" gives 1 with the first number
// 4, while "/clearmap x 4" gives 0 because the 4 is never reached.
TEST(DispatchTable, NumbersAfterTheSwitch) {
  struct Case {
    LPCWSTR line;
    // An expected value of -5 means that the output must be left as the caller set it. The
    // oversized rows are picked so that wrapping would show: 4294967299 is 2^32 + 3 and would turn
    // into location 3, and -4294967295 would turn into location 1.
    int count, first, second;
  } cases[] = {
      {u"/manualdownload", 0, -5, -5},
      {u"/manualdownload 3", 1, 3, -5},
      {u"/manualdownloadmap 2 1000", 2, 2, 1000},
      {u"/clearmap -1 0", 2, -1, 0},
      {u"/clearmap x 4", 0, -5, -5},
      {u"/clearmap 4 x", 1, 4, -5},
      {u"", 0, -5, -5},
      // Beyond an int: the nearer end, which names no location, never a wrapped index.
      {u"/manualdownloadmap 4294967299 0", 2, INT_MAX, 0},
      {u"/resetlocation -4294967295", 1, INT_MIN, -5},
      {u"/clearmap 1 99999999999999999999", 2, 1, INT_MAX},
      // A word that only begins with a number is none: "%d" took location 2 and map 0.
      {u"/manualdownloadmap 2abc 1", 0, -5, -5},
      {u"/manualdownloadmap 1 0x2", 1, 1, -5},
      {u"/manualdownloadweather 1.5", 0, -5, -5},
  };
  for (const Case& c : cases) {
    // No case reads a -5, so finding it afterwards proves that the function did not write to the
    // variable. Callers rely on this to keep their own defaults for numbers that are not given.
    int first = -5;
    int second = -5;
    EXPECT_EQ(ReadCommandNumbers(c.line, &first, &second), c.count) << U8(c.line);
    EXPECT_EQ(first, c.first) << U8(c.line);
    EXPECT_EQ(second, c.second) << U8(c.line);
  }
  // A first word as long as the whole line is read without harm.
  std::u16string longWord(5000, u'x');
  // Also shows that both output pointers may be null: the 7 after the 5000 letters is still
  // counted, though there is nowhere to store it.
  EXPECT_EQ(ReadCommandNumbers((longWord + u" 7").c_str(), nullptr, nullptr), 1);
}

// The manual kinds: current conditions, forecast and historical on; images, earthquakes and the
// clock off. Bits as the update options store them.
void SetManualKinds(DWORD bits) {
  // Clears the six manual bits from the default and then adds only the requested ones. The
  // remaining default bits stay as they are, so a test's outcome depends on the manual kinds it
  // names and not on which of them are on by default.
  DWORD type = NV_UPDATE_TYPE_DEFAULT & ~(NV_UPDATE_CURRENT_MANUAL | NV_UPDATE_FORECAST_MANUAL |
                                          NV_UPDATE_HISTORICAL_MANUAL | NV_UPDATE_IMAGES_MANUAL |
                                          NV_UPDATE_EARTHQUAKES_MANUAL | NV_UPDATE_CLOCK_MANUAL);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update", u"UpdateType",
                                     type | bits));
  // Loading has to follow the write, so that the options are read with the new bits before a
  // request is filled from them.
  NVUpdateOptions().Load(nullptr);
}

// One command line with the request expected from it. The values go in by position, and the run of
// bools at the end follows the column heading in the first table that uses it.
struct RequestCase {
  LPCWSTR line;
  bool automatic;
  // A -1 here means that the switch must not touch the index, since ExpectRequests puts -1 there
  // beforehand.
  int location, map;
  bool cc, forecast, historical, images, clock, quakes, zones;
};

// Shared by the two request tests. It reads the options as they stand, so SetManualKinds must be
// called first.
void ExpectRequests(const RequestCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const RequestCase& c = cases[i];
    SCOPED_TRACE(U8(c.line));
    // Values left from an earlier command stay where the switch does not set them.
    CDownloadRequest request;
    request.locationIndex = -1;
    request.mapIndex = -1;
    // Kind flags, unlike the indexes, must not survive from an earlier command. These three start
    // as true, and "/manualdownloadmap 2" for instance still has to end with all three false;
    // without this, a switch that forgot to clear them would go unnoticed.
    request.forecast = request.clock = request.timeZones = true;
    FillDownloadRequest(c.line, &request);
    EXPECT_EQ(request.automatic, c.automatic);
    EXPECT_EQ(request.locationIndex, c.location);
    EXPECT_EQ(request.mapIndex, c.map);
    EXPECT_EQ(request.currentConditions, c.cc);
    EXPECT_EQ(request.forecast, c.forecast);
    EXPECT_EQ(request.historical, c.historical);
    EXPECT_EQ(request.images, c.images);
    EXPECT_EQ(request.clock, c.clock);
    EXPECT_EQ(request.earthquakes, c.quakes);
    EXPECT_EQ(request.timeZones, c.zones);
  }
}

// With every manual kind allowed, the rows show what the switches themselves choose.
TEST(DispatchTable, DownloadSwitchesFillTheRequest) {
  SetManualKinds(NV_UPDATE_CURRENT_MANUAL | NV_UPDATE_FORECAST_MANUAL |
                 NV_UPDATE_HISTORICAL_MANUAL | NV_UPDATE_IMAGES_MANUAL |
                 NV_UPDATE_EARTHQUAKES_MANUAL | NV_UPDATE_CLOCK_MANUAL);
  // "/manualdownload" without a number covers all locations and adds the clock and the
  // earthquakes, which belong to no location; "/manualdownload 3" leaves those two out. Neither
  // asks for time zones, which come only with their own switch. The weather switches leave the map
  // index alone, and the automatic switches set nothing but the automatic flag.
  const RequestCase cases[] = {
      // line                                      auto   loc   map   cc     fc     hist   img clock
      // quake  tz
      {u"/manualdownloadmap", false, 99, 99, false, false, false, true, false, false, false},
      {u"/manualdownloadmap 2", false, 2, 99, false, false, false, true, false, false, false},
      {u"/manualdownloadmap 2 1000", false, 2, 1000, false, false, false, true, false, false,
       false},
      {u"/manualdownloadweathercurrentconditions 4", false, 4, -1, true, false, false, false, false,
       false, false},
      {u"/manualdownloadweathercurrentconditions", false, 99, -1, true, false, false, false, false,
       false, false},
      {u"/manualdownloadweatherforecast 1", false, 1, -1, false, true, false, false, false, false,
       false},
      {u"/manualdownloadhistorical", false, 99, -1, false, false, true, false, false, false, false},
      {u"/manualdownloadweather 6", false, 6, -1, true, true, true, false, false, false, false},
      {u"/manualdownload 3", false, 3, 99, true, true, true, true, false, false, false},
      {u"/manualdownload", false, 99, 99, true, true, true, true, true, true, false},
      {u"/updatesystemtime", false, -1, -1, false, false, false, false, true, false, false},
      {u"/timezonedls", false, -1, -1, false, false, false, false, false, false, true},
      {u"/earthquakedata", false, -1, -1, false, false, false, false, false, true, false},
      {u"/automaticdownload", true, -1, -1, false, false, false, false, false, false, false},
      {u"/automaticactivesyncdownload", true, -1, -1, false, false, false, false, false, false,
       false},
      {u"/cmdownload", true, -1, -1, false, false, false, false, false, false, false},
      {u"/manualdownloadnow 3", true, -1, -1, false, false, false, false, false, false, false},
  };
  // The division gives the number of rows only because cases is still an array here; inside
  // ExpectRequests it is a plain pointer, which is why the count is passed along.
  ExpectRequests(cases, sizeof cases / sizeof cases[0]);
}

// Allows one kind that belongs to a location and one that does not, so both sorts of filtering
// show up.
TEST(DispatchTable, ManualDownloadsFetchOnlyWhatTheOptionsAllow) {
  SetManualKinds(NV_UPDATE_FORECAST_MANUAL | NV_UPDATE_CLOCK_MANUAL);
  // "/manualdownload 0" names the first location: 0 is a real index and not "none given", so the
  // clock stays off although the options allow it. Compare the row above it, where no number is
  // given and the clock is on. "/manualdownloadweather" is cut from three kinds down to the
  // forecast.
  const RequestCase cases[] = {
      {u"/manualdownload", false, 99, 99, false, true, false, false, true, false, false},
      {u"/manualdownload 0", false, 0, 99, false, true, false, false, false, false, false},
      {u"/manualdownloadweather", false, 99, -1, false, true, false, false, false, false, false},
      // The single-kind switches ask for their kind whatever the options say.
      {u"/manualdownloadhistorical 2", false, 2, -1, false, false, true, false, false, false,
       false},
      {u"/manualdownloadmap", false, 99, 99, false, false, false, true, false, false, false},
  };
  ExpectRequests(cases, sizeof cases / sizeof cases[0]);
}

// These four helpers build the expected actions in the order kind, location, map. Actions that
// concern no map carry 0 in the last place.
CLocalAction Reset(int i) { return {kActionResetLocation, i, 0}; }
CLocalAction Weather(int i) { return {kActionClearWeather, i, 0}; }
CLocalAction Images(int i, int map) { return {kActionDeleteCachedImages, i, map}; }
// Earthquakes belong to no location, so the index is -1.
CLocalAction Quakes() { return {kActionClearEarthquakes, -1, 0}; }

// Checks the plan made from a command line and a number of locations. An index outside the list
// gives no action, but the commands differ in what follows: over 3 locations "/resetlocation 5"
// asks for no reload, while "/clearmap 7 1" still does.
TEST(DispatchTable, ClearAndResetCommandsOverTheLocations) {
  struct Case {
    LPCWSTR line;
    // Number of locations in the list; valid indexes run from 0 to count - 1.
    int count;
    // Compared as a whole vector, so the order counts too. "/clear" over 2 locations plans the
    // weather of 0, the weather of 1 and then the earthquakes; "/clear 1" leaves the earthquakes
    // out, and "/clear" over an empty list plans nothing at all, not even them.
    std::vector<CLocalAction> actions;
    bool reload;
    // Tells what to reload: -1 stands for everything, and a reset of a single location gives that
    // location's index, as "/resetlocation 1" does with 1.
    int reloadValue;
  } cases[] = {
      {u"/resetlocation", 3, {Reset(0), Reset(1), Reset(2)}, true, -1},
      {u"/resetlocation 1", 3, {Reset(1)}, true, 1},
      {u"/resetlocation 5", 3, {}, false, 0},
      {u"/resetlocation", 0, {}, false, 0},
      {u"/clearmap -1 0", 3, {Images(-1, NV_UPDATER_ALL_MAPS)}, true, -1},
      {u"/clearmap 99 0", 3, {Images(-1, NV_UPDATER_ALL_MAPS)}, true, -1},
      {u"/clearmap 2 1", 3, {Images(2, 1)}, true, -1},
      {u"/clearmap 2 -1", 3, {Images(2, NV_UPDATER_ALL_MAPS)}, true, -1},
      {u"/clearmap 7 1", 3, {}, true, -1},
      {u"/clearmap 7", 3, {}, true, -1},
      {u"/clearmap 1", 3, {Images(1, NV_UPDATER_ALL_MAPS)}, true, -1},
      {u"/clearmap", 3, {Images(-1, NV_UPDATER_ALL_MAPS)}, true, -1},
      {u"/clearmap", 0, {}, true, -1},
      {u"/clearweather 1", 3, {Weather(1)}, true, -1},
      {u"/clearweather 99", 2, {Weather(0), Weather(1)}, true, -1},
      {u"/clearweather 7", 2, {}, true, -1},
      {u"/clearweather", 2, {Weather(0), Weather(1)}, true, -1},
      {u"/clearearthquakes", 2, {Quakes()}, true, -1},
      {u"/clear 1", 2, {Weather(1)}, true, -1},
      {u"/clear 4", 2, {}, true, -1},
      {u"/clear", 2, {Weather(0), Weather(1), Quakes()}, true, -1},
      {u"/clear", 0, {}, true, -1},
      // A word that only starts like a clear or reset switch is neither.
      {u"/clearall", 2, {}, false, 0},
      {u"/resetlocations 1", 2, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.line) + " over " + std::to_string(c.count));
    CLocalProcessingPlan plan = PlanLocalProcessing(c.line, c.count);
    EXPECT_EQ(plan.actions, c.actions);
    EXPECT_EQ(plan.reload, c.reload);
    // Without a reload the value has no meaning; the 0 in those rows is only a filler and is not
    // compared.
    if (c.reload) {
      EXPECT_EQ(plan.reloadValue, c.reloadValue);
    }
  }
}

// Covers both starting states in one run, and the order matters: the first load must find no
// stored value, so it has to come before the test writes its own.
TEST(DispatchTable, NotificationOptionsGetTheirDefaultWrittenWhenMissing) {
  LoadCommandNotificationOptions();
  EXPECT_EQ(GetNotificationOptions(), 0x1010Eu);
  DWORD stored = 0;
  // Reads the registry directly, because the getter alone would not show whether the default was
  // stored or merely used in memory.
  ASSERT_TRUE(
      RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications", u"Options", &stored));
  EXPECT_EQ(stored, 0x1010Eu);

  ASSERT_TRUE(
      RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications", u"Options", 0x80));
  LoadCommandNotificationOptions();
  // A stored value replaces the default completely. Had the two been merged, the result would be
  // 0x1018E.
  EXPECT_EQ(GetNotificationOptions(), 0x80u);
}

}  // namespace
