// The device position from a GPS receiver (played by a pseudo-terminal) and the add-location
// commands: by coordinates, by the network position from a page of the local HTTP server, and
// by GPS, against the shipped place archive and the real registry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/GPSOptions.h"
#include "core/registry/Registry.h"
#include "nvtexts/TextNames.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/location_testutil.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/pseudo_terminal.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "fetch/download/ConnectionManager.h"
#include "fetch/locations/AddLocationCommands.h"
#include "fetch/locations/GpsPosition.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "updater/engine/shell/UpdaterShell.h"
#include "fetch/tests/support/download_testutil.h"
#include "core/tests/support/places_testutil.h"

namespace {

namespace fs = std::filesystem;
using loctest::Key;
using loctest::PutString;
using nvtest::NmeaSentence;

const std::u16string kProduct = NV_REGISTRY_KEY;
const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";
// A fix in the middle of London: 51.51 N, 0.11 W.
const std::string kLondonFix =
    NmeaSentence("GPGGA,101010,5130.600,N,00006.600,W,1,08,0.9,24.0,M,,M,,");

class GpsAndAddLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bAbortDownload.Clear();
    dltest::KeepServersOnLoopback();
  }
  void TearDown() override { g_bAbortDownload.Clear(); }

  // The language texts, the shipped place archive, and the updater's list.
  void Prepare(const std::map<int, std::string>& texts) {
    envtest::BuildLibrary(kInstall + u"\\NV_ENU.dll", texts);
    placetest::InstallShippedArchive();
    InitUpdaterLocationList();
    DataPaths().Load();
    LoadLanguageId();
    FreeLanguageDll();
  }

  // The updater's GPS add started as the console starts it, its receiver on `pty` as the given
  // port sending a sentence without a fix (or the chunks given) every `everyMs`.
  static void StartGpsAdd(nvtest::PseudoTerminal& pty, int port, int everyMs,
                          PROCESS_INFORMATION* pi, std::vector<std::string> chunks = {}) {
    dltest::EnableDebugLog();
    const std::u16string updater = kInstall + u"\\nvupdater.exe";
    ASSERT_TRUE(
        nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", updater));
    ASSERT_TRUE(pty.ok());
    pty.MapAsPort(port);
    if (chunks.empty()) chunks = {NmeaSentence("GPGGA,101010,,,,,0,08,,,M,,M,,")};
    pty.Play(std::move(chunks), everyMs);
    const std::u16string name = u"COM" + nvtext::FromUtf8(std::to_string(port)) + u":";
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"GPSCommsPort",
                                        name.c_str()));
    std::u16string line = u"/addlocationfromgpsposition";
    ASSERT_TRUE(CreateProcessW(updater.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, pi));
  }

  void Answers(const std::string& lines) {
    fs::create_directories(nvtest::DeviceRoot() + "/run");
    std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script", std::ios::trunc) << lines;
  }

  std::vector<std::string> Boxes() {
    std::vector<std::string> lines;
    std::ifstream in(nvtest::DeviceRoot() + "/run/msgbox.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string Stored(const std::u16string& key, LPCWSTR name) {
    std::u16string value;
    if (!RegReadString(HKEY_CURRENT_USER, key.c_str(), name, &value)) return "<missing>";
    return nvtext::ToUtf8(value);
  }

  std::string Codes() {
    std::string codes;
    for (int i = 0; i < GetLocationCount(); ++i)
      codes += (codes.empty() ? "" : ",") + nvtext::ToUtf8(GetLocation(i)->m_CityCode.GetText());
    return codes;
  }
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(GpsAndAddLocation, APortTextWithAQuestionMarkFindsTheReceiverAndKeepsTheFix) {
  Prepare({});
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(5);
  pty.Play({kLondonFix}, 20);
  GPSOptions().SetCommsPort(u"?");
  double latitude = 0, longitude = 0, altitude = -5;
  SYSTEMTIME fix{};
  ASSERT_EQ(GetCurrentPosition(&latitude, &longitude, &altitude, &fix, 15000, false, false), S_OK);
  EXPECT_NEAR(latitude, 51.51, 1e-9);
  EXPECT_NEAR(longitude, 0.11, 1e-9);
  EXPECT_NEAR(altitude, 24.0, 1e-9);
  EXPECT_EQ(Stored(kProduct, u"GPSCommsPort"), "COM5:");
  EXPECT_EQ(Stored(kProduct, u"GPSLatitude"), "51.510000");
  EXPECT_EQ(Stored(kProduct, u"GPSLongitude"), "0.110000");
  EXPECT_EQ(Stored(kProduct, u"GPSElevation"), "24.000000");
  EXPECT_TRUE(Contains(Stored(kProduct, u"GPSTimeStamp"), " 10:10:10"))
      << Stored(kProduct, u"GPSTimeStamp");
}

TEST_F(GpsAndAddLocation, WithoutAFixNothingIsStoredAndTheUserMayGiveUp) {
  Prepare({{IDS_GPS_KEEP_WAITING, "Keep waiting for the GPS?"}});
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(6);
  pty.Play({NmeaSentence("GPGGA,101010,,,,,0,00,,,M,,M,,")}, 20);
  GPSOptions().SetCommsPort(u"COM6:");
  double latitude = 0, longitude = 0, altitude = 0;
  SYSTEMTIME fix{};
  // Not interactive: no question.
  EXPECT_EQ(GetCurrentPosition(&latitude, &longitude, &altitude, &fix, 300, false, false), E_FAIL);
  EXPECT_TRUE(Boxes().empty());
  // Interactive: asked once, and the No ends it.
  Answers("IDNO\n");
  EXPECT_EQ(GetCurrentPosition(&latitude, &longitude, &altitude, &fix, 300, true, false), E_FAIL);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes[0], "text=\"Keep waiting for the GPS?\"")) << boxes[0];
  // Nobody at the screen: a Yes of the answer script waits once more, and the question that
  // nobody answers then gives up instead of asking again for ever.
  Answers("IDYES\n");
  EXPECT_EQ(GetCurrentPosition(&latitude, &longitude, &altitude, &fix, 300, true, false), E_FAIL);
  ASSERT_EQ(Boxes().size(), 3u);
  EXPECT_TRUE(Contains(Boxes()[1], "answer=IDYES by=script")) << Boxes()[1];
  EXPECT_TRUE(Contains(Boxes()[2], "answer=IDNO by=default")) << Boxes()[2];
  // An abort ends the search at once, with no question.
  g_bAbortDownload.Set();
  EXPECT_EQ(GetCurrentPosition(&latitude, &longitude, &altitude, &fix, 600000, true, false),
            E_FAIL);
  EXPECT_EQ(Boxes().size(), 3u);
  // No port at all, or one that does not open.
  g_bAbortDownload.Clear();
  GPSOptions().SetCommsPort(u"");
  EXPECT_EQ(GetCurrentPosition(&latitude, &longitude, &altitude, &fix, 600000, true, false),
            E_FAIL);
  GPSOptions().SetCommsPort(u"COM9:");
  EXPECT_EQ(GetCurrentPosition(&latitude, &longitude, &altitude, &fix, 600000, true, false),
            E_FAIL);
  EXPECT_EQ(Stored(kProduct, u"GPSLatitude"), "<missing>");
}

TEST_F(GpsAndAddLocation, CoordinatesAddTheNearestPlaceOnceAndMatchCodesExactly) {
  Prepare({{IDS_LOCATION_ADDED, "Added %s at 100%"}});
  // One number: nothing, and nothing shown.
  EXPECT_EQ(AddNearestLocationToPosition(u"/addlocationclosettothesecoordinates 51.5"), -1);
  EXPECT_TRUE(Boxes().empty());
  // Nowhere near a place.
  EXPECT_EQ(AddNearestLocationToPosition(u"/addlocationclosettothesecoordinates 0 140"), -1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(Contains(Boxes()[0], "Unable to find any suitable location nearby")) << Boxes()[0];

  // A location whose code only contains the place's code is another location.
  PutString(kProduct, u"CityCode1", u"XUKXX0085");
  PutString(Key(u"XUKXX0085"), u"CityName", u"Elsewhere");
  EXPECT_EQ(AddNearestLocationToPosition(u"/addlocationclosettothesecoordinates 51.51 0.11"), 1);
  EXPECT_EQ(Codes(), "XUKXX0085,UKXX0085");
  EXPECT_EQ(Stored(kProduct, u"CityCode2"), "UKXX0085");
  EXPECT_EQ(Stored(Key(u"UKXX0085"), u"CityName"), "London");
  // It fetches its weather by its position.
  EXPECT_TRUE(Contains(Stored(Key(u"UKXX0085"), u"CWFFCityCode"), "latitude=51.5"))
      << Stored(Key(u"UKXX0085"), u"CWFFCityCode");
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  // The text's own "%" stays as it is.
  EXPECT_TRUE(Contains(boxes[1], "text=\"Added London, UNITED KINGDOM (UKXX0085) at 100%\""))
      << boxes[1];
  EXPECT_TRUE(Contains(boxes[2], "Nimbova component missing"))
      << boxes[2];  // no settings program here

  // The same place again: selected, with the built-in text.
  EXPECT_EQ(AddNearestLocationToPosition(u"/addlocationclosettothesecoordinates 51.52 0.1"), 1);
  EXPECT_EQ(Codes(), "XUKXX0085,UKXX0085");
  boxes = Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_TRUE(Contains(boxes[3], "Location London, UNITED KINGDOM (UKXX0085) already exists"))
      << boxes[3];
}

TEST_F(GpsAndAddLocation, TheNetworkPositionAddsAndMakesHomeThePlaceItNames) {
  Prepare({});
  const fs::path root = fs::path(peers::TempDir()) / "ip-location";
  fs::create_directories(root);
  // The page gives East-positive longitudes: Berlin lies at 13.4 E.
  std::ofstream(root / "index.html") << "<html><table><tr><th>Latitude / Longitude</th>"
                                        "<td><span id=\"Latitude\" class=\"pos\">52.532 LATITUDE, "
                                        "13.412 LONGITUDE</span></td></tr></table></html>";
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port, root.string()));
  const std::u16string host = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                      IP_LOCATION_SERVER_SETTING, host.c_str()));
  PutString(kProduct, u"CityCode1", u"UKXX0085");
  PutString(Key(u"UKXX0085"), u"CityName", u"London");

  ASSERT_TRUE(AddLocationUsingIPAddress(Deadline::In(60000)));
  EXPECT_EQ(Codes(), "UKXX0085,GMXX0001");
  EXPECT_LT(GetLocation(1)->m_Longitude, -13.0);
  DWORD home = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", &home));
  EXPECT_EQ(home, 1u);

  // A page without the markers adds nothing.
  std::ofstream(root / "index.html", std::ios::trunc)
      << "<html>Latitude / Longitude unknown</html>";
  EXPECT_FALSE(AddLocationUsingIPAddress(Deadline::In(60000)));
  EXPECT_EQ(Codes(), "UKXX0085,GMXX0001");
}

// The built-in position services answer JSON (documented fields, East-positive): ip-api.com at
// "/json/", ipwho.is at "/". The setting names the address the "/" follows.
TEST_F(GpsAndAddLocation, TheNetworkPositionFromAJsonServiceByItsDocumentedFields) {
  Prepare({});
  dltest::EnableDebugLog();
  PutString(kProduct, u"CityCode1", u"UKXX0085");
  const fs::path root = fs::path(peers::TempDir()) / "ip-json";
  fs::create_directories(root / "json");
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port, root.string()));
  const std::u16string base = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port));
  struct Case {
    const char* answer;
    const char* addedCode;  // null: nothing added
    const char* logged;
  } cases[] = {
      // ip-api.com's documented answer of /json/.
      {"{\"status\":\"success\",\"country\":\"France\",\"countryCode\":\"FR\",\"region\":\"IDF\","
       "\"regionName\":\"Ile-de-France\",\"city\":\"Paris\",\"zip\":\"75001\",\"lat\":48.8566,"
       "\"lon\":2.3522,\"timezone\":\"Europe/Paris\",\"isp\":\"Example ISP\",\"org\":\"\","
       "\"as\":\"AS64500 Example\",\"query\":\"192.0.2.1\"}",
       "FRXX0001", "Got response - analysing"},
      // ipwho.is, pretty-printed, the position after nested objects.
      {"{\n  \"ip\": \"192.0.2.1\",\n  \"success\": true,\n  \"type\": \"IPv4\",\n  \"country\": "
       "\"Spain\",\n"
       "  \"flag\": {\"img\": \"x.svg\", \"emoji\": \"\"},\n  \"latitude\" : 40.4168,\n  "
       "\"longitude\" : -3.7038,\n"
       "  \"timezone\": {\"id\": \"Europe/Madrid\", \"utc\": \"+01:00\"}\n}",
       "SPXX0002", "Got response - analysing"},
      {"{\"status\":\"fail\",\"message\":\"reserved range\",\"query\":\"127.0.0.1\"}", nullptr,
       "The position service found no position - reserved range"},
      {"{\"ip\":\"127.0.0.1\",\"success\":false,\"message\":\"Reserved range\"}", nullptr,
       "The position service found no position - Reserved range"},
      {"{\"status\":\"success\",\"lat\":48.8566,\"lon\":null}", nullptr,
       "Unable to find the position in the answer"},
      {"{\"status\":\"success\",\"lat\":148.8566,\"lon\":2.3522}", nullptr,
       "Unable to find the position in the answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    for (const char* folder : {"", "json"})
      std::ofstream(root / folder / "index.html", std::ios::trunc) << c.answer;
    // ip-api.com's form of the setting, then ipwho.is's.
    for (const std::u16string& setting : {base + u"/json", base + u"/"}) {
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                          IP_LOCATION_SERVER_SETTING, setting.c_str()));
      LoadCityIDs(nullptr, false);
      EXPECT_EQ(AddLocationUsingIPAddress(Deadline::In(60000)), c.addedCode != nullptr);
      EXPECT_EQ(Codes(),
                c.addedCode ? std::string("UKXX0085,") + c.addedCode : std::string("UKXX0085"));
      EXPECT_TRUE(dltest::WaitForLog(c.logged)) << dltest::ReadLog();
      if (c.addedCode) RemoveLocation(1, true, true);
    }
  }
}

// "Add location for network address" with the position service out of reach: the updater, run
// as the console starts it, says that the connection to the service failed, as its log does; a
// service that answers without a position is told as before.
TEST_F(GpsAndAddLocation, AServiceOutOfReachIsToldAsAFailedConnection) {
  envtest::InstallEnglishLibrary();
  placetest::InstallShippedArchive();
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe",
                                        kInstall + u"\\nvupdater.exe"));
  const fs::path root = fs::path(peers::TempDir()) / "ip-down";
  fs::create_directories(root);
  std::ofstream(root / "index.html") << "<html>No position here</html>";
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port, root.string()));
  const std::u16string base = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port));
  FreeLanguageDll();
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                        GetConnectionCheckPageValueName(i),
                                        (base + u"/one").c_str()));
  dltest::SetPlatformText(u"Network", u"connected");
  PutString(kProduct, u"CityCode1", u"UKXX0085");
  const std::string run = "'" + std::string(NV_BUILD_DIR) + "/bin/nvdevice' run nvupdater.exe ";
  struct Case {
    std::u16string service;
    UINT told;
  } cases[] = {
      // Nothing listens on the port the setting names.
      {u"http://127.0.0.1:1", kTextNetworkPositionNoConnection},
      // A page that came without a position.
      {base, kTextNetworkPositionFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.service));
    fs::remove(nvtest::DeviceRoot() + "/run/msgbox.log");
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                        IP_LOCATION_SERVER_SETTING, c.service.c_str()));
    ASSERT_EQ(nvtest::RunCommand(run + "/addlocationfromipaddress"), 0);
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0], nvtext::ToUtf8(LoadLanguageString(c.told, u"?").GetText())))
        << boxes[0];
  }
  EXPECT_EQ(Stored(kProduct, u"CityCode2"), "<missing>");
}

TEST_F(GpsAndAddLocation, TheGpsLocationBecomesHomeAndAnEarlierGpsHomeStopsUpdating) {
  Prepare({{IDS_GPS_LOCATION_ADDED, "GPS location %s added"},
           {IDS_GPS_LOCATION_EXISTS, "GPS location %s exists"}});
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(4);
  pty.Play({kLondonFix}, 20);
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"GPSCommsPort", u"COM4:"));
  // The home location came from an earlier GPS position.
  PutString(kProduct, u"CityCode1", u"FRXX0001");
  PutString(Key(u"FRXX0001"), u"CityName", u"Paris");
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, Key(u"FRXX0001").c_str(), u"Options",
                                     LOCATION_OPTIONS_DEFAULT | LOCATION_OPTION_FROM_GPS));

  RunAddLocationFromGpsPositionCommand();
  EXPECT_EQ(Codes(), "FRXX0001,UKXX0085");
  DWORD home = 0, options = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", &home));
  EXPECT_EQ(home, 1u);
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, Key(u"UKXX0085").c_str(), u"Options", &options));
  EXPECT_TRUE(options & LOCATION_OPTION_FROM_GPS);
  EXPECT_EQ(Stored(Key(u"FRXX0001"), u"AutoUpdate"), "0");
  std::vector<std::string> boxes = Boxes();
  ASSERT_GE(boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes[0], "text=\"GPS location London added\"")) << boxes[0];

  // Once more: the location with exactly that code is selected.
  const size_t before = Boxes().size();
  RunAddLocationFromGpsPositionCommand();
  EXPECT_EQ(Codes(), "FRXX0001,UKXX0085");
  boxes = Boxes();
  ASSERT_EQ(boxes.size(), before + 1);
  EXPECT_TRUE(Contains(boxes.back(), "text=\"GPS location London exists\"")) << boxes.back();
}

TEST_F(GpsAndAddLocation, TheDefaultLocationsPutTheGpsPlaceFirstAndHome) {
  Prepare({{IDS_DEFAULT_LOCATIONS_USE_GPS, "Use the GPS position?"}});
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(2);
  // Near Paris.
  pty.Play({NmeaSentence("GPGGA,101010,4852.620,N,00220.580,E,1,08,0.9,35.0,M,,M,,")}, 20);
  GPSOptions().m_GPSOptions = GPS_OPTION_IN_USE;
  GPSOptions().SetCommsPort(u"COM2:");
  Answers("IDYES\n");
  ConfigureDefaultLocations();
  EXPECT_EQ(Codes(), "FRXX0001,UKXX0085,USNY0996,ASXX0112");
  DWORD home = 7;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", &home));
  EXPECT_EQ(home, 0u);
}

// The command as the console starts it, on a device with nobody at the screen and a receiver
// that never finds a fix: it once asked whether to keep trying and took the default Yes for
// ever. Now it gives up at its limit and says so in the log and in its message.
TEST_F(GpsAndAddLocation, WithNobodyAtTheScreenTheGpsAddEndsAfterItsLimit) {
  Prepare({{IDS_GPS_KEEP_WAITING, "Keep waiting for the GPS?"},
           {IDS_NO_GPS_POSITION, "No position from the GPS."}});
  nvtest::PseudoTerminal pty;
  PROCESS_INFORMATION pi = {};
  ASSERT_NO_FATAL_FAILURE(StartGpsAdd(pty, 5, 200, &pi));
  // The limit of the command is 15 s; a minute is plenty for one question and the message.
  const bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
  nvtest::EndStartedProgram(pi, 5000);
  ASSERT_TRUE(ended) << dltest::ReadLog();
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u) << dltest::ReadLog();
  EXPECT_TRUE(Contains(boxes[0], "text=\"Keep waiting for the GPS?\"")) << boxes[0];
  EXPECT_TRUE(Contains(boxes[0], "answer=IDNO by=default")) << boxes[0];
  EXPECT_TRUE(Contains(boxes[1], "text=\"No position from the GPS.\"")) << boxes[1];
  EXPECT_TRUE(Contains(dltest::ReadLog(), "no user at the screen - giving up"))
      << dltest::ReadLog();
  EXPECT_EQ(Stored(kProduct, u"GPSLatitude"), "<missing>");
}

// A receiver that sends a byte every 0.9 s and never ends its line: the add read the 190 bytes
// of a whole line, near three minutes, before it looked at its 15 s limit. Every read now keeps
// the add's deadline, so the add asks at its limit as with a silent receiver.
TEST_F(GpsAndAddLocation, ADrippingReceiverEndsTheGpsAddNearItsLimit) {
  Prepare({{IDS_GPS_KEEP_WAITING, "Keep waiting for the GPS?"},
           {IDS_NO_GPS_POSITION, "No position from the GPS."}});
  nvtest::PseudoTerminal pty;
  PROCESS_INFORMATION pi = {};
  ASSERT_NO_FATAL_FAILURE(StartGpsAdd(pty, 5, 900, &pi, {"$"}));
  // Far beyond the limit and a slow start, well before the drip's first line would end.
  const bool ended = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
  nvtest::EndStartedProgram(pi, 5000);
  ASSERT_TRUE(ended) << dltest::ReadLog();
  EXPECT_TRUE(Contains(dltest::ReadLog(), "GetCurrentPosition - too long")) << dltest::ReadLog();
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u) << dltest::ReadLog();
  EXPECT_TRUE(Contains(boxes[1], "text=\"No position from the GPS.\"")) << boxes[1];
  EXPECT_EQ(Stored(kProduct, u"GPSLatitude"), "<missing>");
}

// The processor time a running program has taken so far, in seconds; -1 when it is gone.
double ProcessorSeconds(DWORD pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t name = stat.rfind(')');
  if (name == std::string::npos) return -1;
  // After the name: state, then fields 4 to 13, then user and system time in clock ticks.
  std::istringstream fields(stat.substr(name + 2));
  std::string skip;
  for (int field = 3; field <= 13; ++field) fields >> skip;
  long long user = 0, system = 0;
  if (!(fields >> user >> system)) return -1;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A receiver that was unplugged while the command waited for a fix: its port read nothing at
// once, again and again, so the updater took a whole processor until its limit. Now the port
// is closed and opened again only after a pause that the log names.
TEST_F(GpsAndAddLocation, AReceiverThatGoesAwayCostsTheGpsAddNoProcessor) {
  Prepare({{IDS_GPS_KEEP_WAITING, "Keep waiting for the GPS?"}});
  nvtest::PseudoTerminal pty;
  PROCESS_INFORMATION pi = {};
  ASSERT_NO_FATAL_FAILURE(StartGpsAdd(pty, 3, 100, &pi));
  const bool talking = dltest::WaitForLog("GPS GetPosition - received", 60000);
  const double before = ProcessorSeconds(pi.dwProcessId);
  const auto unplugged = std::chrono::steady_clock::now();
  pty.CloseFarEnd();
  // Two pauses: the second line comes a pause after the first.
  const std::string pause = "- waiting before trying again";
  bool paused = false;
  for (int i = 0; talking && i < 1500 && !paused; ++i) {
    paused = dltest::Count(dltest::ReadLog(), pause) >= 2;
    if (!paused) (void)WaitForSingleObject(pi.hProcess, 20);
  }
  const double after = ProcessorSeconds(pi.dwProcessId);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - unplugged).count();
  nvtest::EndStartedProgram(pi, 5000);
  ASSERT_TRUE(talking) << dltest::ReadLog();
  ASSERT_TRUE(paused) << dltest::ReadLog();
  ASSERT_GE(before, 0.0);
  ASSERT_GE(after, 0.0);
  // Waiting costs next to nothing; a spinning reader takes about all of the time.
  EXPECT_LT(after - before, wall / 2) << "processor " << after - before << " s in " << wall
                                      << " s";
}

// A receiver that floods bytes and never ends a line: the add took most of a processor and
// wrote a log line for every 190 bytes until its limit (160 KB in 15 s). No receiver at 4800
// baud sends that fast: the reader now waits for the wire after a line cut at its length, and
// the cut lines are told once, by their number.
TEST_F(GpsAndAddLocation, AReceiverFloodingBytesWithoutALineEndCostsLittleProcessorAndLog) {
  Prepare({{IDS_GPS_KEEP_WAITING, "Keep waiting for the GPS?"}});
  nvtest::PseudoTerminal pty;
  PROCESS_INFORMATION pi = {};
  ASSERT_NO_FATAL_FAILURE(StartGpsAdd(pty, 6, 1, &pi, {std::string(4096, 'x')}));
  const auto started = std::chrono::steady_clock::now();
  // The add's first limit: it asks whether to keep waiting.
  const bool limit = dltest::WaitForLog("GetCurrentPosition - too long", 120000);
  const double used = ProcessorSeconds(pi.dwProcessId);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string log = dltest::ReadLog();
  nvtest::EndStartedProgram(pi, 5000);
  ASSERT_TRUE(limit) << log.substr(0, 4000);
  ASSERT_GE(used, 0.0);
  EXPECT_LT(used, wall / 4) << "processor " << used << " s in " << wall << " s";
  EXPECT_LT(log.size(), 40000u);
  EXPECT_EQ(dltest::Count(log, "GPS GetPosition - received"), 0);
  EXPECT_NE(log.find("characters without a line end skipped"), std::string::npos) << log.substr(0, 4000);
}

}  // namespace

// A list that holds as many locations as are loaded takes no more: the command names the limit
// and stores nothing past the list's end.
TEST_F(GpsAndAddLocation, CoordinatesOnAFullListAddNothingAndNameTheLimit) {
  Prepare({{kTextLocationListFull, "The list already holds %s locations."}});
  for (int i = 1; i <= MAX_LOCATIONS; ++i) {
    const std::u16string code = u"FULL" + nvtext::FromUtf8(std::to_string(1000 + i));
    PutString(kProduct, CityCodeValueName(i).c_str(), code);
    PutString(Key(code), u"CityName", u"Somewhere");
  }
  EXPECT_EQ(AddNearestLocationToPosition(u"/addlocationclosettothesecoordinates 51.51 0.11"), -1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(Contains(Boxes()[0], "holds 200 locations")) << Boxes()[0];
  EXPECT_EQ(Stored(kProduct, CityCodeValueName(MAX_LOCATIONS + 1).c_str()), "<missing>");
  EXPECT_EQ(Stored(Key(u"UKXX0085"), u"CityName"), "<missing>");
}
