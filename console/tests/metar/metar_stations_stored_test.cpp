// A place whose stations are found after the console loaded it: the console shows the METAR tab
// of a location with a position and no stations yet (as a place just added by network address
// is after its first forecast), then the updater's station search finds and stores them, with
// the station archive served on loopback. The open console must show them on its METAR map, as a
// console started afterwards does, without a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/metar_testutil.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "fetch/locations/StationDatabase.h"
#include "fetch/locations/UpdaterLocation.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"

namespace {

namespace fs = std::filesystem;
using namespace consoletest;

// The password the updater opens the station archive with.
const char kArchivePassword[] = "hV3nQe8TzLw5RkYp2XcMs7BdGu4JfNa9";
const char kStationsDrawn[] = "CNVConsoleViewMetarMap::GenerateMap - adding stations";

struct UpdaterLocationDeleter {
  void operator()(CWeatherForecast* location) const { DestroyUpdaterLocation(location); }
};

class StationsStored : public ConsoleProgram {
 protected:
  StationsStored() : ConsoleProgram("StationsStored") {}

  // The station archive with two stations near London, served as the station search fetches it.
  void ServeArchive() {
    const fs::path root = fs::path(peers::TempDir()) / "stations-stored";
    const fs::path folder = root / "products/nimbova/citycodes";
    fs::create_directories(folder);
    std::ofstream(folder / "ICAO.TXT", std::ios::binary)
        << "EGLL 51 28N 000 27W 00024\r\nEGKK 51 09N 000 11W 00062\r\n";
    ASSERT_EQ(nvtest::RunCommand("cd '" + folder.string() + "' && zip -q -X -P " + kArchivePassword +
                                 " ICAO.spd ICAO.TXT"),
              0);
    int port = 0;
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port, root.string()));
    const std::u16string host = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port));
    for (LPCWSTR name : {STATION_ARCHIVE_SERVER, AIRPORT_INFO_SERVER}) {
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, host.c_str()));
    }
  }

  peers::Peer server_;
};

TEST_P(StationsStored, TheOpenConsoleShowsStationsStoredAfterItLoadedThePlace) {
  {
    // The first fixture location with its position and no station.
    CWeatherForecast location;
    metartest::FillLocation(&location, 0, u"XXON");
    location.m_Index = 0;
    ASSERT_EQ(ChangeListedCode(location.m_CityCode.GetText(), &location), ListEditResult::kDone);
  }
  ServeArchive();
  StartConsole(u"0 1 0");
  ASSERT_TRUE(AwaitLog("the METAR map made", [](const std::string& log) {
    return log.find("CNVConsoleViewMetarMap::GenerateMap - background image done") != std::string::npos;
  }));
  ASSERT_EQ(Log().find(kStationsDrawn), std::string::npos) << "stations before any was stored";

  // The updater's station search for the location, as its refresh runs it.
  std::unique_ptr<CWeatherForecast, UpdaterLocationDeleter> searched(CreateUpdaterLocation());
  searched->SetCityCode(u"XXON");
  searched->m_Index = 0;
  searched->m_Latitude = 51.5074;
  searched->m_Longitude = 0.1278;
  searched->m_MaxICAOStations = 4;
  searched->m_CurrentConditionsSource = CC_SOURCE_FRESHEST_STATION;
  ASSERT_TRUE(FindAvailableICAOForLocation(GetFeed(searched.get()), Deadline::In(60000)));
  // How many it finds depends on the archive it reads (a case before this one in the same process
  // may have left the shipped one in reach); that it stored some is what the console is to show.
  ASSERT_GT(searched->GetStationCount(), 0);
  DeleteDownloadedStationArchive();

  EXPECT_TRUE(AwaitLog("the stations drawn on the METAR map", [](const std::string& log) {
    return log.find(kStationsDrawn) != std::string::npos;
  }));
}

INSTANTIATE_TEST_SUITE_P(Screens, StationsStored, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

}  // namespace
