// What a download run is asked to fetch. The command dispatch fills the one request of the process
// from the command line's switch; the download run reads it. It sits with the run so that the run
// needs nothing of the dispatch above it.
#pragma once

// What the switch asks a download run to fetch; process-wide, read by the download run.
struct CDownloadRequest {
  bool automatic = true;   // an automatic update: the options for automatic runs apply
  int locationIndex = -1;  // one location, or NV_UPDATER_ALL_LOCATIONS
  int mapIndex = -1;       // one map, NV_UPDATER_ALL_MAPS, NV_UPDATER_DISPLAYED_MAP; -1 for no maps
  bool currentConditions = false;
  bool forecast = false;
  bool historical = false;
  bool images = false;
  bool clock = false;
  bool earthquakes = false;
  bool timeZones = false;
};

// The one request of the process.
extern CDownloadRequest g_DownloadRequest;
