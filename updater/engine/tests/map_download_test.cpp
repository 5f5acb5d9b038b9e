// Map image downloads against the test HTTP server: the cache files a download leaves (picture,
// frames, icon, thumbnail) under their names, the newer-than test and the checksum that spare
// processing, pages that are no pictures, resizing, sharing one picture between locations, and
// an address with date macros at a fixed device clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/signalling_testutil.h"
#include "platform/files/files.h"
#include "platform/nvimg/cx_image.h"
#include "platform/nvimg/save_faults.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "fetch/download/ConnectionManager.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "updater/engine/maps/ImageIconRebuild.h"
#include "updater/engine/maps/MapDownload.h"
#include "fetch/maps/MapImageProcessing.h"
#include "core/maps/MapUrlMacros.h"
#include "fetch/tests/support/download_testutil.h"

namespace {

namespace fs = std::filesystem;

const char kCache[] = "/fs/program files/quelmor/nimbova/cache/";

// The server's pages lie in the device's "\pages" folder, so that the image library (which
// works with device paths) can write them.
fs::path PagesRoot() { return fs::path(nvtest::DeviceRoot()) / "fs" / "pages"; }

// A plain picture of width x height saved in the format, as the page at the relative path.
void MakePicture(const std::string& page, int width, int height, DWORD format) {
  fs::create_directories((PagesRoot() / page).parent_path());
  CxImage image;
  ASSERT_TRUE(image.Create((DWORD)width, (DWORD)height, 24));
  ASSERT_TRUE(image.FloodFill(0, 0, RGB(40, 90, 200)));
  std::string device = "\\pages\\" + page;
  for (char& c : device)
    if (c == '/') c = '\\';
  ASSERT_TRUE(image.Save(nvtext::FromUtf8(device).c_str(), format)) << image.GetLastError();
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string CacheFile(const std::string& name) { return nvtest::DeviceRoot() + kCache + name; }

// The size of a cached picture, or 0 x 0 when it does not load.
std::pair<int, int> SizeOf(const std::string& name) {
  CxImage image;
  const std::u16string device =
      u"\\program files\\quelmor\\nimbova\\cache\\" + nvtext::FromUtf8(name);
  if (!image.Load(device.c_str())) return {0, 0};
  return {(int)image.GetWidth(), (int)image.GetHeight()};
}

class MapDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    dltest::EnableDebugLog();
    root = PagesRoot();
    fs::create_directories(root);
    MakePicture("radar.png", 64, 48, CXIMAGE_FORMAT_PNG);
    ASSERT_TRUE(peers::StartHttpServer(&server, &port, root.string()));
    host = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port));
    DataPaths().Load();
    ASSERT_TRUE(CreateDirectoryW(u"\\program files", nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryW(u"\\program files\\quelmor", nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryW(u"\\program files\\quelmor\\nimbova", nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryW(DataPaths().m_CachePath, nullptr));
  }

  // Locations of the list, each with its map addresses (paths on the test server), all enabled
  // and showing an icon.
  void MakeLocations(
      const std::vector<std::pair<std::u16string, std::vector<std::u16string>>>& entries) {
    int n = 1;
    for (const auto& [code, paths] : entries) {
      WCHAR name[32];
      swprintf(name, 32, u"CityCode%d", n++);
      loctest::PutString(NV_REGISTRY_KEY, name, code);
      loctest::PutString(loctest::Key(code), u"CityName", u"Town " + code);
      loctest::PutString(loctest::Key(code), u"NumberOfMaps",
                         nvtext::FromUtf8(std::to_string(paths.size())));
      for (size_t m = 0; m < paths.size(); ++m) {
        const std::u16string key =
            loctest::Key(code) + u"\\Map" + nvtext::FromUtf8(std::to_string(m));
        loctest::PutString(key, u"RadarImageURL", host + paths[m]);
        loctest::PutDword(key, u"DisplayRadarImage", 1);
        loctest::PutDword(key, u"RadarCropCenterX", 30);
        loctest::PutDword(key, u"RadarCropCenterY", 30);
      }
    }
    InitUpdaterLocationList();
    LoadCityIDs(nullptr, false);
    ASSERT_EQ(GetLocationCount(), (int)entries.size());
  }

  CMapImage* Map(int location, int map) { return GetLocation(location)->GetMap(map); }

  bool Update(int location, int map, bool force = false) {
    CMapImage* m = Map(location, map);
    m->SetDone(false);
    SYSTEMTIME local;
    GetLocation(location)->GetLocalTime(&local);
    return UpdateMapImage(m, local, force, Deadline::In(120000));
  }

  std::u16string MapKey(const std::u16string& code, int map) {
    return loctest::Key(code) + u"\\Map" + nvtext::FromUtf8(std::to_string(map));
  }

  fs::path root;
  peers::Peer server;
  int port = 0;
  std::u16string host;
};

}  // namespace

TEST_F(MapDownload, PictureIconAndThumbnailInTheCache) {
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/radar.png"}}}));
  ASSERT_TRUE(Update(0, 0));
  EXPECT_EQ(SizeOf("ABC-0.jpg"), std::make_pair(64, 48));
  const int icon = BaseOptions().m_DownloadedIconSize;
  const int thumb = BaseOptions().m_ThumbnailSize;
  EXPECT_EQ(SizeOf("ABC-icon0.bmp"), std::make_pair(icon, icon));
  EXPECT_EQ(SizeOf("ABC-thumb0.bmp"), std::make_pair(thumb, thumb));
  EXPECT_TRUE(loctest::Exists(MapKey(u"ABC", 0), u"ImageCRC"));
  DWORD size = 0;
  ASSERT_TRUE(
      RegReadDword(HKEY_CURRENT_USER, MapKey(u"ABC", 0).c_str(), u"LastDownloadSize", &size));
  EXPECT_EQ(size, (DWORD)fs::file_size(root / "radar.png"));
  // Both images are emptied once their files are made.
  EXPECT_FALSE(Map(0, 0)->m_Image->IsValid());
  EXPECT_TRUE(Map(0, 0)->IsDone());
}

TEST_F(MapDownload, NewerThanTestAndChecksumSpareProcessing) {
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/radar.png"}}}));
  // The picture on the server is older than any cached file.
  fs::last_write_time(root / "radar.png",
                      fs::file_time_type::clock::now() - std::chrono::hours(48));
  ASSERT_TRUE(Update(0, 0));
  ASSERT_TRUE(dltest::WaitForLog("DownloadImage - saved"));
  const auto saves = [] { return dltest::Count(dltest::ReadLog(), "DownloadImage - saved"); };
  const int first = saves();

  // The server has nothing newer than the cached picture: nothing is fetched or saved.
  BYTE unchanged = 0;
  SYSTEMTIME local;
  GetLocation(0)->GetLocalTime(&local);
  Map(0, 0)->SetDone(false);
  EXPECT_TRUE(DownloadImage(Map(0, 0), local, &unchanged, false, Deadline::In(120000)));
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(Map(0, 0)->GetDownloadedLength(), 0);

  // A newer file with the same bytes is fetched but not processed.
  fs::last_write_time(root / "radar.png",
                      fs::file_time_type::clock::now() + std::chrono::hours(48));
  ASSERT_TRUE(Update(0, 0));
  ASSERT_TRUE(dltest::WaitForLog("Existing image has the same checksum - not processing"));
  EXPECT_EQ(saves(), first);

  // Without its cached file the same picture is processed again.
  fs::remove(CacheFile("ABC-0.jpg"));
  ASSERT_TRUE(Update(0, 0));
  EXPECT_EQ(SizeOf("ABC-0.jpg"), std::make_pair(64, 48));
}

TEST_F(MapDownload, PagesThatAreNoPicturesFail) {
  WriteBytes(root / "error.png", "<!DOCTYPE html>\n<html><title>Not found</title></html>");
  // Text that is no markup and no picture either: undecodable.
  WriteBytes(root / "noise.png", std::string(300, 'x') + "HTML");
  // A picture that carries the word in its bytes is still a picture.
  MakePicture("marked.png", 8, 8, CXIMAGE_FORMAT_PNG);
  { std::ofstream(root / "marked.png", std::ios::binary | std::ios::app) << "<TITLE>HTML"; }
  ASSERT_NO_FATAL_FAILURE(
      MakeLocations({{u"ABC", {u"/error.png", u"/noise.png", u"/marked.png"}}}));

  EXPECT_FALSE(Update(0, 0));
  EXPECT_TRUE(dltest::WaitForLog("DownloadImage - download contains text - NOT processing!"));
  EXPECT_FALSE(fs::exists(CacheFile("ABC-0.jpg")));

  EXPECT_FALSE(Update(0, 1));
  EXPECT_TRUE(dltest::WaitForLog("DownloadImage - download decode failed"));
  EXPECT_FALSE(fs::exists(CacheFile("ABC-1.jpg")));
  // Not remembered as processed: the same bytes are tried again next time, and fail again.
  EXPECT_FALSE(loctest::Exists(MapKey(u"ABC", 1), u"ImageCRC"));
  EXPECT_FALSE(Update(0, 1, true));

  EXPECT_TRUE(Update(0, 2));
  EXPECT_EQ(SizeOf("ABC-2.jpg"), std::make_pair(8, 8));
}

// A map's address may come from a settings or location file: only web and file-transfer
// addresses are fetched, whatever else the address names.
TEST_F(MapDownload, OnlyWebAndFileTransferAddressesAreFetched) {
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/radar.png", u"/radar.png"}}}));
  const std::u16string local = u"file://" + nvtext::FromUtf8((root / "radar.png").string());
  for (const std::u16string& address : {local, std::u16string(u"\\pages\\radar.png")}) {
    SCOPED_TRACE(nvtext::ToUtf8(address));
    Map(0, 0)->m_URL.Set(address.c_str());
    EXPECT_FALSE(Update(0, 0, true));
    EXPECT_TRUE(dltest::WaitForLog("DownloadImage - not an http, https or ftp address - refused: " +
                                   nvtext::ToUtf8(address)));
    EXPECT_FALSE(fs::exists(CacheFile("ABC-0.jpg")));
    EXPECT_EQ(Map(0, 0)->GetDownloadedLength(), 0);
  }
  ASSERT_TRUE(Update(0, 1));
  EXPECT_EQ(SizeOf("ABC-1.jpg"), std::make_pair(64, 48));
}

TEST_F(MapDownload, AnimatedGifBecomesFrameFiles) {
  fs::copy_file(std::string(NV_SOURCE_DIR) + "/platform/tests/draw/fixtures/anim.gif",
                root / "anim.gif");
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/anim.gif"}}}));
  ASSERT_TRUE(Update(0, 0));
  // The fixture has three frames.
  for (const char* name : {"ABC-0.jpg", "ABC-0-1.jpg", "ABC-0-2.jpg"})
    EXPECT_EQ(SizeOf(name), std::make_pair(4, 4)) << name;
  EXPECT_FALSE(fs::exists(CacheFile("ABC-0-3.jpg")));
  DWORD value = 0;
  ASSERT_TRUE(
      RegReadDword(HKEY_CURRENT_USER, MapKey(u"ABC", 0).c_str(), u"AnimateTotalImages", &value));
  EXPECT_EQ(value, 3u);
  ASSERT_TRUE(
      RegReadDword(HKEY_CURRENT_USER, MapKey(u"ABC", 0).c_str(), u"AnimateCurrent", &value));
  EXPECT_EQ(value, 0u);
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, MapKey(u"ABC", 0).c_str(), u"Animate", &value));
  EXPECT_EQ(value, 1u);
  // The thumbnail is the current frame's.
  EXPECT_TRUE(fs::exists(CacheFile("ABC-thumb0.bmp")));
}

// What a run stores of a map (its animation, frame, checksum, a renewed tile address) goes to the
// stored map with the address the run loaded, while its location is listed: after another
// program deleted the map the one that moved up to its number takes nothing of it, a removed
// location's key is not made again, and an address the person changed stays.
TEST_F(MapDownload, ARunStoresAMapOnlyUnderItsAddressWhileItsLocationIsListed) {
  fs::copy_file(std::string(NV_SOURCE_DIR) + "/platform/tests/draw/fixtures/anim.gif",
                root / "anim.gif");
  const std::u16string first = MapKey(u"ABC", 0);
  const auto has = [](const std::u16string& key, LPCWSTR name) {
    DWORD value = 0;
    return RegReadDword(HKEY_CURRENT_USER, key.c_str(), name, &value);
  };

  // The animated map 0 deleted meanwhile: the picture map moved up to number 0.
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/anim.gif", u"/radar.png"}}}));
  loctest::PutString(first, u"RadarImageURL", host + u"/radar.png");
  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, MapKey(u"ABC", 1).c_str()));
  loctest::PutString(loctest::Key(u"ABC"), u"NumberOfMaps", u"1");
  (void)Update(0, 0);
  for (LPCWSTR name : {u"Animate", u"AnimateTotalImages", u"AnimateCurrent", u"ImageCRC"})
    EXPECT_FALSE(has(first, name)) << nvtext::ToUtf8(name);
  EXPECT_EQ(loctest::GetString(first, u"RadarImageURL"), host + u"/radar.png");

  // The location removed meanwhile: its key stays gone. (The pictures saved above go, so that
  // the download is processed again.)
  for (const char* name : {"ABC-0.jpg", "ABC-0-1.jpg", "ABC-0-2.jpg"}) fs::remove(CacheFile(name));
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/anim.gif"}}}));
  ASSERT_TRUE(RegClearValue(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1"));
  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, loctest::Key(u"ABC").c_str()));
  (void)Update(0, 0);
  EXPECT_TRUE(dltest::WaitForLog("SaveFrames of ABC dropped - the code is no longer listed"));
  EXPECT_FALSE(CRegKeyReader::KeyExists(nullptr, loctest::Key(u"ABC").c_str()));

  // A satellite tile of an older address form, whose address the person changed meanwhile: the
  // run's renewal does not replace it.
  loctest::PutString(NV_REGISTRY_KEY, SATELLITE_TILE_SERVER_SETTING, host);
  const std::u16string oldTile = host + u"/mt?v=w2.86&hl=en&x=1&y=2&z=7&s=G";
  loctest::PutString(loctest::Key(u"ABC"), u"Latitude", u"51.500000");
  loctest::PutString(loctest::Key(u"ABC"), u"Longitude", u"0.120000");
  loctest::PutDword(first, u"StaticImage", 1);
  // Not saved yet: a static picture saved once is not fetched again.
  fs::remove(CacheFile("ABC-0.jpg"));
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/mt?v=w2.86&hl=en&x=1&y=2&z=7&s=G"}}}));
  ASSERT_EQ(std::u16string(Map(0, 0)->m_URL.GetText()), oldTile);
  ASSERT_TRUE(Map(0, 0)->m_StaticImage);
  loctest::PutString(first, u"RadarImageURL", host + u"/mine.png");
  (void)Update(0, 0);
  EXPECT_EQ(loctest::GetString(first, u"RadarImageURL"), host + u"/mine.png");
  // The log is written on its own time: waited for, bounded.
  EXPECT_TRUE(dltest::WaitForLog("RenewOldTileURL of map " + nvtext::ToUtf8(oldTile) +
                                 " of ABC dropped - the map is no longer stored"))
      << "the renewal was tried";
}

TEST_F(MapDownload, ResizedToTheMapsWidth) {
  MakePicture("big.jpg", 1024, 768, CXIMAGE_FORMAT_JPG);
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/big.jpg", u"/radar.png"}}}));
  for (int m = 0; m < 2; ++m) {
    Map(0, m)->SetEnableResize(true);
    Map(0, m)->SetResizeWidth(400);
  }
  ASSERT_TRUE(Update(0, 0));
  EXPECT_EQ(SizeOf("ABC-0.jpg"), std::make_pair(400, 300));
  // A picture narrower than the width keeps its size.
  ASSERT_TRUE(Update(0, 1));
  EXPECT_EQ(SizeOf("ABC-1.jpg"), std::make_pair(64, 48));
}

TEST_F(MapDownload, SharedOnlyBetweenEqualAddresses) {
  MakePicture("radar.png", 32, 16, CXIMAGE_FORMAT_PNG);
  ASSERT_NO_FATAL_FAILURE(MakeLocations(
      {{u"ABC", {u"/radar.png"}}, {u"DEF", {u"/radar.png"}}, {u"GHI", {u"/radar.png?large"}}}));
  ASSERT_TRUE(Update(0, 0));
  EXPECT_EQ(SizeOf("DEF-0.jpg"), std::make_pair(32, 16));
  EXPECT_TRUE(fs::exists(CacheFile("DEF-icon0.bmp")));
  EXPECT_TRUE(Map(1, 0)->IsDone());
  EXPECT_FALSE(fs::exists(CacheFile("GHI-0.jpg")));

  // The longer address contains the shorter one, but names another picture: nothing is given
  // to the maps of the shorter one.
  fs::remove(CacheFile("ABC-0.jpg"));
  Map(0, 0)->SetDone(false);
  ASSERT_TRUE(Update(2, 0));
  EXPECT_TRUE(fs::exists(CacheFile("GHI-0.jpg")));
  EXPECT_FALSE(fs::exists(CacheFile("ABC-0.jpg")));
}

TEST_F(MapDownload, DateMacrosAtAFixedClock) {
  loctest::SetClock(loctest::Time(2009, 10, 14, 14, 20));
  MakePicture("charts/uk_rain_09101413.png", 16, 16, CXIMAGE_FORMAT_PNG);
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/charts/uk_rain_$YY$MM$DD$(HH-1).png"}}}));
  ASSERT_TRUE(Update(0, 0));
  EXPECT_EQ(SizeOf("ABC-0.jpg"), std::make_pair(16, 16));
}

TEST_F(MapDownload, StaticImageIsNotFetchedAgain) {
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/radar.png"}}}));
  Map(0, 0)->m_StaticImage = true;
  ASSERT_TRUE(Update(0, 0));
  ASSERT_TRUE(fs::exists(CacheFile("ABC-0.jpg")));
  fs::remove(root / "radar.png");
  EXPECT_TRUE(Update(0, 0));
  EXPECT_TRUE(dltest::WaitForLog("/radar.png - static image exists - not downloading again"));
  // Forced, it is fetched, and the server has it no more.
  EXPECT_FALSE(Update(0, 0, true));
}

TEST_F(MapDownload, IconsRebuiltFromTheCachedPictures) {
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/radar.png"}}}));
  ASSERT_TRUE(Update(0, 0));
  fs::remove(CacheFile("ABC-icon0.bmp"));
  fs::remove(CacheFile("ABC-thumb0.bmp"));
  // A zoom of 50 crops twice the icon's size and scales it down to the icon.
  loctest::PutDword(MapKey(u"ABC", 0), u"CroppedZoom", 50);
  RebuildImageIcons();
  const int icon = BaseOptions().m_DownloadedIconSize;
  EXPECT_EQ(SizeOf("ABC-icon0.bmp"), std::make_pair(icon, icon));
  EXPECT_TRUE(fs::exists(CacheFile("ABC-thumb0.bmp")));
}

TEST(MapUrlMacros, Expansion) {
  const SYSTEMTIME utc = loctest::Time(2009, 10, 14, 14, 20);
  const SYSTEMTIME local = loctest::Time(2009, 10, 5, 3, 0);
  struct Case {
    const char16_t* address;
    const char* expected;
  } cases[] = {
      {u"uk_rain_$YY$MM$DD$(HH-1).jpg", "uk_rain_09101413.jpg"},
      {u"$YYYY-$YYY-$Y", "2009-09- 9"},
      {u"day$d.$dd", "day 5.05"},
      {u"$hh:$h|$H", "03: 3|14"},
      // An offset applies to every macro, with carries into the other fields.
      {u"$YYYY$MM$DD$(DD+18)", "2009110101"},
      {u"$yyyy$mm$dd$(hh-4)", "2009100423"},
      // A "$" without a macro is dropped.
      {u"a$xb$", "axb"},
      {u"$(HH-1", "(HH-1"},
  };
  for (const Case& c : cases) {
    WCHAR out[64];
    ASSERT_TRUE(ExpandURLMacrosAt(c.address, utc, local, out, 64)) << nvtext::ToUtf8(c.address);
    EXPECT_EQ(nvtext::ToUtf8(out), c.expected) << nvtext::ToUtf8(c.address);
  }
  // Nothing is written past the buffer, and a value that does not fit is left out whole.
  WCHAR small[6];
  EXPECT_FALSE(ExpandURLMacrosAt(u"ab$YYYY", utc, local, small, 6));
  EXPECT_EQ(nvtext::ToUtf8(small), "ab");
}

TEST(MapDownloadChecks, MarkupIsToldFromPicturesByTheFirstBytes) {
  struct Case {
    std::string bytes;
    bool markup;
  } cases[] = {
      {"<!DOCTYPE html><html>", true},
      {"\xEF\xBB\xBF \r\n<html>", true},
      {"<?xml version=\"1.0\"?>", true},
      {"<TITLE>Error</TITLE>", true},
      {"GIF89a<html>", false},
      {"\x89PNG\r\n\x1a\n<TITLE>", false},
      {"\xFF\xD8\xFF\xE0 HTML", false},
      {"BM<html>", false},
      {"< 3 bytes", false},
      {"plain HTML text", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsMarkupNotImage((const BYTE*)c.bytes.data(), c.bytes.size()), c.markup) << c.bytes;
}

TEST(MapDownloadChecks, ZoomOfOlderTileAddresses) {
  struct Case {
    const char16_t* address;
    int zoom;
  } cases[] = {
      {u"http://kh0.tiles.example/kh?n=404&v=8&t=trtqtst", 5},
      {u"http://mt1.tiles.example/mt?v=w2.86&hl=en&x=1&y=2&z=12&s=G", 12},
      {u"http://mt1.tiles.example/mt?v=w2p.87&hl=en&x=1&y=2", -1},
      {u"http://mt1.tiles.example/mt?v=app.85&z=7", 7},
      {u"http://khm0.tiles.example/kh/v=46&x=1", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZoomOfOldTileURL(c.address), c.zoom) << nvtext::ToUtf8(c.address);
}

namespace {

// A 24-bit bitmap, blue with a red stripe of `stripe` columns on the left.
std::vector<BYTE> StripedBitmap(int width, int height, int stripe) {
  const int row = (width * 3 + 3) & ~3;
  const DWORD size = 54 + (DWORD)(row * height);
  std::vector<BYTE> bytes(size, 0);
  auto put32 = [&](size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (BYTE)(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, (DWORD)width);
  put32(22, (DWORD)height);
  bytes[26] = 1;
  bytes[28] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      BYTE* p = &bytes[54 + y * row + x * 3];  // blue, green, red
      p[0] = x < stripe ? 0 : 255;
      p[2] = x < stripe ? 255 : 0;
    }
  return bytes;
}

}  // namespace

TEST(MapIcons, CropCentreIsMovedInsideAndZeroZoomIsNoZoom) {
  ASSERT_TRUE(CreateDirectoryW(u"\\cache", nullptr));
  CWeatherForecast location;
  location.SetCityCode(u"ABC");
  struct Case {
    int centreX, centreY, zoom;
    int redColumns;  // how many columns of the icon show the picture's red left stripe
  } cases[] = {
      // (5, 5) becomes (20, 20): the icon is the top-left 40 x 40, 10 of its columns red.
      {5, 5, 100, 10},
      {5, 5, 0, 10},
      // Far right: the icon ends at the picture's right edge, no red in it.
      {500, 5, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.centreX) + "," + std::to_string(c.zoom));
    CMapImage map;
    map.SetRegistryKey(&location, 1);
    map.SetIconSize(40, 40);
    map.SetDisplayRadarImage(true);
    map.SetRadarCropCenterX(c.centreX);
    map.SetRadarCropCenterY(c.centreY);
    map.SetCroppedZoom(c.zoom);
    const std::vector<BYTE> picture = StripedBitmap(100, 60, 10);
    ASSERT_TRUE(map.m_Image->Decode(picture.data(), (DWORD)picture.size(), CXIMAGE_FORMAT_BMP));
    ASSERT_TRUE(MakeIconImage(&map, u"\\cache"));
    CxImage icon;
    ASSERT_TRUE(icon.Load(u"\\cache\\ABC-icon1.bmp"));
    ASSERT_EQ(icon.GetWidth(), 40u);
    ASSERT_EQ(icon.GetHeight(), 40u);
    int red = 0;
    for (int x = 0; x < 40; ++x) red += icon.GetPixelColor(x, 20).rgbRed == 255 ? 1 : 0;
    EXPECT_EQ(red, c.redColumns);
  }
}

// The real updater: "/manualdownloadmap" fetches a location's map into the cache, and
// "/clearmap" clears it again.
TEST_F(MapDownload, TheUpdatersMapCommands) {
  const char16_t kUpdater[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
  ASSERT_TRUE(
      nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", kUpdater));
  ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 0));
  dltest::SetPlatformText(u"Network", u"connected");
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                        GetConnectionCheckPageValueName(i),
                                        (host + u"/one").c_str()));
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/radar.png", u"/radar.png?second"}}}));
  loctest::PutString(loctest::Key(u"ABC"), u"ManualTimezone", u"1");

  const auto run = [&](const std::u16string& command) {
    std::u16string line = command;
    PROCESS_INFORMATION pi = {};
    EXPECT_TRUE(CreateProcessW(kUpdater, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &pi));
    const long code = sigtest::WaitExit(pi.hProcess, 60000);
    sigtest::CloseProcess(pi);
    return code;
  };
  EXPECT_EQ(run(u"/manualdownloadmap 0 99"), 0);
  for (const char* name :
       {"ABC-0.jpg", "ABC-icon0.bmp", "ABC-thumb0.bmp", "ABC-1.jpg", "ABC-icon1.bmp"})
    EXPECT_TRUE(fs::exists(CacheFile(name))) << name;
  EXPECT_TRUE(loctest::Exists(MapKey(u"ABC", 1), u"ImageCRC"));

  EXPECT_EQ(run(u"/clearmap 0 1"), 0);
  EXPECT_TRUE(fs::exists(CacheFile("ABC-0.jpg")));
  EXPECT_FALSE(fs::exists(CacheFile("ABC-1.jpg")));
  EXPECT_FALSE(fs::exists(CacheFile("ABC-icon1.bmp")));
  EXPECT_FALSE(loctest::Exists(MapKey(u"ABC", 1), u"ImageCRC"));
  EXPECT_TRUE(loctest::Exists(MapKey(u"ABC", 0), u"ImageCRC"));
}

// The default maps follow their server settings. Once the settings name another server, the
// updater's next run fetches the maps there, but for one whose address the person edited; the
// world map moves with its setting instead of coming a second time.
TEST_F(MapDownload, DefaultMapsFollowTheirServerSettingsUntilThePersonEditsThem) {
  const char16_t kUpdater[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
  ASSERT_TRUE(
      nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", kUpdater));
  ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 0));
  dltest::SetPlatformText(u"Network", u"connected");
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                        GetConnectionCheckPageValueName(i),
                                        (host + u"/one").c_str()));
  const auto run = [&](const std::u16string& command) {
    std::u16string line = command;
    PROCESS_INFORMATION pi = {};
    EXPECT_TRUE(CreateProcessW(kUpdater, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &pi));
    const long code = sigtest::WaitExit(pi.hProcess, 60000);
    sigtest::CloseProcess(pi);
    return code;
  };
  const auto url = [&](const std::u16string& code, int map) {
    std::u16string text;
    EXPECT_TRUE(
        RegReadString(HKEY_CURRENT_USER, MapKey(code, map).c_str(), u"RadarImageURL", &text));
    return nvtext::ToUtf8(text);
  };
  const auto mapCount = [](const std::u16string& code) {
    std::u16string text;
    EXPECT_TRUE(
        RegReadString(HKEY_CURRENT_USER, loctest::Key(code).c_str(), u"NumberOfMaps", &text));
    return nvtext::ToUtf8(text);
  };
  ASSERT_EQ(run(u"/configuredefaultlocations"), 0);
  // London's four maps and, as the home location's, the world map.
  ASSERT_EQ(mapCount(u"UKXX0085"), "5");
  ASSERT_NE(url(u"UKXX0085", 4).find("/earth/mercator/"), std::string::npos);

  const std::string rainPath =
      "/static-images/latestImages/EUMETSAT_MSG_IR108Color_WesternEurope.jpg";
  MakePicture(rainPath.substr(1), 64, 48, CXIMAGE_FORMAT_JPG);
  const std::string mine = nvtext::ToUtf8(host) + "/mine.gif";
  loctest::PutString(MapKey(u"UKXX0085", 1), u"RadarImageURL", nvtext::FromUtf8(mine));
  for (LPCWSTR setting :
       {u"MapServerRainChart", u"MapServerPressureChart", u"MapServerUSRadar", u"WorldMapServer"})
    loctest::PutString(NV_REGISTRY_KEY, setting, host);

  EXPECT_EQ(run(u"/manualdownloadmap 0 0"), 0);
  const std::string moved = nvtext::ToUtf8(host);
  EXPECT_EQ(url(u"UKXX0085", 0), moved + rainPath);
  EXPECT_TRUE(fs::exists(CacheFile("UKXX0085-0.jpg"))) << "not fetched from the new server";
  EXPECT_EQ(url(u"UKXX0085", 1), mine) << "the person's own address";
  EXPECT_EQ(mapCount(u"UKXX0085"), "5") << "a second world map";
  EXPECT_EQ(url(u"UKXX0085", 4).rfind(moved + "/earth/mercator/", 0), 0u) << url(u"UKXX0085", 4);
  EXPECT_EQ(url(u"USNY0996", 0), moved + "/ridge/standard/KOKX_0.gif");
  // A setting left alone leaves its map alone.
  std::u16string camera;
  ASSERT_TRUE(
      RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"MapServerTrafficCamera", &camera));
  EXPECT_EQ(url(u"UKXX0085", 2).rfind(nvtext::ToUtf8(camera) + "/", 0), 0u);
}

// A map far larger than any screen in a small file (8192 x 4096 of one colour, a PNG of about
// 100 KB): the real updater stores the picture, its icon and its thumbnail holding the decoded
// picture once, measured from outside as the system counts its memory. It took a second whole
// copy for the thumbnail before, and the resampling a float copy of the rows it scaled.
TEST_F(MapDownload, ALargePictureIsHeldOnce) {
  if (nvtest::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory";
  constexpr long long kDecodedKiB = 8192LL * 4096 * 4 / 1024;
  MakePicture("large.png", 8192, 4096, CXIMAGE_FORMAT_PNG);
  nvtest::ForgetOwnPeak();
  const char16_t kUpdater[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
  ASSERT_TRUE(
      nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", kUpdater));
  ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 0));
  dltest::SetPlatformText(u"Network", u"connected");
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                        GetConnectionCheckPageValueName(i),
                                        (host + u"/one").c_str()));
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/large.png"}}}));
  loctest::PutString(loctest::Key(u"ABC"), u"ManualTimezone", u"1");

  std::u16string line = u"/manualdownloadmap 0 0";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(kUpdater, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &pi));
  EXPECT_EQ(sigtest::WaitExit(pi.hProcess, 120000), 0);
  sigtest::CloseProcess(pi);
  EXPECT_TRUE(fs::exists(CacheFile("ABC-0.jpg")));
  const int thumb = BaseOptions().m_ThumbnailSize;
  EXPECT_EQ(SizeOf("ABC-thumb0.bmp"), std::make_pair(thumb, thumb));
  const long long peak = nvtest::EndedChildrenPeakKiB();
  ASSERT_GT(peak, 0);
  // The picture once, and the program's own memory (about 40 MB) with room for a busy allocator.
  EXPECT_LT(peak, kDecodedKiB + 80 * 1024) << "peak " << peak / 1024 << " MB";
}

// A full storage card: the saves fail, the log says where, and nothing half-written is left.
TEST_F(MapDownload, SavesThatFailOnAFullCard) {
  ASSERT_NO_FATAL_FAILURE(MakeLocations({{u"ABC", {u"/radar.png"}}}));
  ASSERT_TRUE(Update(0, 0));
  fs::remove(CacheFile("ABC-icon0.bmp"));

  nvimg::SetSaveWriteFault(ERROR_DISK_FULL);
  RebuildImageIcons();
  fs::remove(CacheFile("ABC-0.jpg"));
  EXPECT_FALSE(Update(0, 0, true));
  nvimg::SetSaveWriteFault(0);

  EXPECT_TRUE(dltest::WaitForLog("DownloadImage - save failed to \""));
  const std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("ABC-0.jpg"), std::string::npos);
  EXPECT_NE(log.find("MakeThumbnailImage - save failed"), std::string::npos);
  EXPECT_FALSE(fs::exists(CacheFile("ABC-0.jpg")));
  EXPECT_FALSE(fs::exists(CacheFile("ABC-icon0.bmp")));
  // The map counts as done for this run all the same: it is not fetched again by another map.
  EXPECT_TRUE(Map(0, 0)->IsDone());
}
