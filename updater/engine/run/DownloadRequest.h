// What a download run is asked to fetch. The command dispatch fills the one request of the process
// from the command line's switch; the download run reads it. It sits with the run so that the run
// needs nothing of the dispatch above it.
#pragma once

// What the switch asks a download run to fetch; process-wide, read by the download run.
struct CDownloadRequest {
  bool automatic = true;    // an automatic update: the options for automatic runs apply
  int locationIndex = -1;   // one location, or 99 for all
  int mapIndex = -1;        // one map, 99 for all, 1000 for the displayed map; -1 for no maps
  bool currentConditions = false;
  bool forecast = false;
  bool historical = false;
  bool images = false;
  bool clock = false;
  bool earthquakes = false;
  bool timeZones = false;
};

// Defined with the dispatch that fills it.
extern CDownloadRequest g_DownloadRequest;
