// The updater's command dispatch: one switch of the command line, one task.
//
// Every start of nvupdater carries one switch. The dispatch loads what every task needs,
// recognises the switch, makes sure that two updaters doing the same task do not run side by
// side, records the task's process id and runs the task or hands it on.
//
// The switch is the command line's first word, compared exactly and with case against the words
// of the updater's protocol (core/signalling/UpdaterProtocol.h); any other word is an automatic
// download. Numbers after a switch are read as "%s %d" or "%s %d %d" over the whole line.
#pragma once

#include <string>
#include <vector>

#include "fetch/notify/NotificationOptions.h"
#include "platform/base/types.h"
#include "updater/engine/run/DownloadRequest.h"

// Runs the task that the command line names; called once, by the worker thread. 0 in every case
// but a failed template test (0x80004005) and a refused command (kCommandRefused).
DWORD ProcessUpdaterCommand(LPCWSTR commandLine);

// A command whose numbers name no location or map: nothing ran, and the updater exits with 1.
inline constexpr DWORD kCommandRefused = 0xA0000001;
// Why the numbers after the switch are refused (logged and told on stderr), empty when they are
// taken: each must be a whole word that is a number, a location of the list as stored now (when
// one is stored) or 99 for all, and a map of that location, 99 for all or 1000 for the shown one
// ("/clearmap" also takes a negative number for all).
[[nodiscard]] std::u16string WhyCommandNumbersRefused(LPCWSTR commandLine);

// ---- Tasks and their identity ----

enum UpdaterTask {
  kTaskIconSearch,
  kTaskRebuildImageIcons,
  kTaskVersionCheck,
  kTaskTestComms,
  kTaskLocalProcessing,  // the "/clear" forms and "/resetlocation"
  kTaskDeleteVgaResources,
  kTaskNotificationInstall,
  kTaskNotificationUninstall,
  kTaskConfigureDefaultLocations,
  kTaskAddLocationFromIpAddress,
  kTaskManualDownload,  // every manual download, the clock, time zones and earthquakes
  kTaskTemplateTest,
  kTaskAddLocationFromGps,
  kTaskAddLocationNearCoordinates,
  kTaskAutomaticDownload,  // "/cmdownload", "/automaticdownload" and anything else
};

struct CUpdaterTaskIdentity {
  UpdaterTask task;
  // Runs at once: no presence marker, no process id, none of the further loading.
  bool immediate;
  // The named event that marks the task as running, and whether it is created at all (a task
  // without one never refuses to start).
  LPCWSTR markerName;
  bool createMarker;
  // The DWORD of the product key that receives the task's process id.
  LPCWSTR processIdValue;
  // Whether an updater already doing the same task is asked to quit and ended first.
  bool endsOtherInstance;
  // Whether LastDownloadTimeStamp is written at once.
  bool downloadTask;
};

// The task of the command line's switch.
const CUpdaterTaskIdentity& SelectUpdaterTask(LPCWSTR commandLine);

// False for the manual commands (the manual download forms, the version check, the clock, time
// zones and earthquakes); true otherwise.
bool IsAutomaticCommandLine(LPCWSTR commandLine);

// The numbers after the switch: "%s %d %d" over the command line. Returns how many were read
// (0, 1 or 2); the ones not read are left alone.
int ReadCommandNumbers(LPCWSTR commandLine, int* first, int* second);

// Fills the request for the download command of the command line: everything cleared,
// automatic set, then what the switch asks for ("as the options allow" meaning
// the update options for a manual update on the current connection).
void FillDownloadRequest(LPCWSTR commandLine, CDownloadRequest* request);

// ---- The clear and reset commands ----

enum LocalActionKind {
  kActionResetLocation,
  kActionClearWeather,
  kActionDeleteCachedImages,
  kActionClearEarthquakes,
};

struct CLocalAction {
  LocalActionKind kind;
  int location;  // an index, or -1 for every location (cached images only)
  int map;       // cached images: a map index, or NV_UPDATER_ALL_MAPS
  bool operator==(const CLocalAction& other) const {
    return kind == other.kind && location == other.location && map == other.map;
  }
};

struct CLocalProcessingPlan {
  std::vector<CLocalAction> actions;
  bool reload = false;  // broadcast "Nimbova Reload" with reloadValue at the end
  int reloadValue = 0;
};

// What "/resetlocation" or a "/clear" form does over a location list of locationCount
// locations (0: no list).
CLocalProcessingPlan PlanLocalProcessing(LPCWSTR commandLine, int locationCount);
