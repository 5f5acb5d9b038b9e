// The map properties page and the calibration page on a fixture device: a location with a map
// whose image lies in the cache, the location editor played by a page that hands the map over.
// OK stores what changed and starts the updater's download of that map (a stand-in updater
// records its command line); the address taken from the clipboard; the icon zoom; the default
// calibration points; calibration by taps with zoom and by the keyboard pointer; screenshots at
// QVGA and VGA.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/settings/BaseOptions.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "platform/controls/clipboard.h"
#include "platform/controls/common_controls.h"
#include "platform/controls/controls.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/local_memory.h"
#include "platform/nvimg/cx_image.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_ui.h"
#include "platform/testing/testing.h"
#include "platform/testing/text_fit.h"
#include "settings/shell/SettingsShell.h"
#include "platform/testing/ui_thread.h"
#include "platform/text/wtext.h"
#include "core/locations/MapAddress.h"
#include "settings/globals/MapBeingEdited.h"
#include "settings/pages/maps/MapCalibrationPage.h"
#include "settings/pages/maps/MapPropertiesPage.h"
#include "fetch/locations/UpdaterLocationList.h"

namespace {

const bool kAsSettingsProgram = nvtest::SetUpEveryCase([] {
  SetSignallingProgram(NVProgram_Skytune);
  SetUpdaterLocationBuild(true);
});

const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";
const WCHAR kMapKey[] = NV_REGISTRY_KEY u"\\SLXX0003\\Map0";
constexpr int kImageWidth = 200;
constexpr int kImageHeight = 100;

// The location editor as far as these pages see it: a page below them that hands over the map
// and hears when they are done. It may drop the map then, as the editor drops a new map that got
// no address.
class EditorStandIn : public COptionsPage, public CMapBeingEditedSource {
 public:
  int GetTabCount() override { return 1; }
  int GetFirstControlOfTab(int) override { return 0; }
  int GetLastControlOfTab(int) override { return -1; }
  int GetTabTitleId(int) override { return 0; }
  int GetControlSlotCount() override { return 0; }
  void CreateTabControls(HWND) override {}
  bool Apply() override { return true; }
  CMapImage* GetMapBeingEdited() override { return m_Map; }
  void OnRefreshPage(int) override {
    ++m_Refreshed;
    if (m_DropOnRefresh) m_Dropped.reset();
  }
  CMapImage* m_Map = nullptr;
  std::unique_ptr<CMapImage> m_Dropped;
  bool m_DropOnRefresh = false;
  int m_Refreshed = 0;
};

// Quarters of the picture in four colours, so that a screenshot shows where it was cut: made as
// a 24-bit BMP in memory and stored as the JPEG the updater would have cached.
void SaveCachedImage(LPCWSTR name) {
  const uint32_t row = kImageWidth * 3;
  const uint32_t size = 54 + row * kImageHeight;
  std::vector<BYTE> bmp(size, 0);
  auto put = [&](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[at + (size_t)i] = (BYTE)(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, kImageWidth, 4);
  put(22, kImageHeight, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  const BYTE colours[4][3] = {{40, 40, 200}, {40, 160, 40}, {200, 40, 40}, {40, 200, 220}};  // BGR
  for (int y = 0; y < kImageHeight; ++y) {
    const int top = kImageHeight - 1 - y;  // rows are stored bottom up
    for (int x = 0; x < kImageWidth; ++x) {
      const BYTE* c = colours[(x >= kImageWidth / 2) + 2 * (top >= kImageHeight / 2)];
      std::copy(c, c + 3, bmp.begin() + 54 + (long)(y * row + (uint32_t)x * 3));
    }
  }
  CxImage image;
  ASSERT_TRUE(image.Decode(bmp.data(), size, CXIMAGE_FORMAT_BMP));
  ASSERT_TRUE(image.Save(name, CXIMAGE_FORMAT_JPG));
}

class MapPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll", kInstall + u"\\NV_ENU.dll"));
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_command_recorder",
                                          kInstall + u"\\nvupdater.exe"));
    FreeLanguageDll();
    DataPaths().Load();
    CreateDirectoryW(DataPaths().m_CachePath.GetText(), nullptr);
    started_ = CreateEventW(nullptr, TRUE, FALSE, u"nimbova test program started");
  }
  void TearDown() override {
    if (ui_) {
      ui_->Run([&] {
        calibration_.reset();
        page_.reset();
        editor_.reset();
      });
    }
    ui_.reset();
    DeleteFonts();
    location_.reset();
    CloseHandle(started_);
    FreeLanguageDll();
    ScreenDpi().x = ScreenDpi().y = ScreenDpi().base = 0;
    ScreenDpi().highRes = false;
  }

  void DeleteFonts() {
    for (HFONT* font : {&normal_, &bold_}) {
      if (*font) DeleteObject(*font);
      *font = nullptr;
    }
  }

  // The location (index 2) with one map, its values stored, and the map's picture in the cache.
  void MakeLocation(double calX1 = 0, double longitude1 = 0.0) {
    location_ = std::make_unique<CWeatherForecast>();
    location_->m_Index = 2;
    location_->SetCityCode(u"SLXX0003");
    // Listed third, as its index says, and updated: a location's values are written under its
    // key only while it is listed, and the updater is given its number in the stored list.
    for (const auto& [value, code] : {std::pair<LPCWSTR, LPCWSTR>{u"CityCode1", u"SLXX0001"},
                                      {u"CityCode2", u"SLXX0002"},
                                      {u"CityCode3", u"SLXX0003"}})
      (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, value, code);
    location_->m_Enabled = true;
    location_->SetCityName(u"Sampletown");
    CMapImage* map = location_->AddMap();
    ASSERT_NE(map, nullptr);
    map->m_URL.Set(u"http://maps.example/radar.jpg");
    map->m_Enable = true;
    map->m_Calibration[0] = {(int)calX1, 0, 0.0, longitude1};
    ASSERT_TRUE(ReplaceStoredMaps(location_.get()));
    ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kMapKey, u"ImageCRC", 1234));
    SharedString file;
    map->GetImageFileName(file, DataPaths().m_CachePath.GetText(), nullptr, u"jpg", -1);
    SaveCachedImage(file.GetText());
  }

  // The screen (device pixels and DPI) the window thread starts with.
  void StartScreen(unsigned width, unsigned height, unsigned dpi) {
    nvtest::SetDeviceDword(u"ScreenWidth", width);
    nvtest::SetDeviceDword(u"ScreenHeight", height);
    nvtest::SetDeviceDword(u"DpiX", dpi);
    nvtest::SetDeviceDword(u"DpiY", dpi);
    ScreenDpi().x = ScreenDpi().y = 0;
    DetectScreenDpi();
    // The icon's size follows the screen, as the program's options give it.
    ASSERT_TRUE(BaseOptions().Load(nullptr));
    ui_ = std::make_unique<nvtest::UiThread>();
    ui_->Run([&] {
      SHMENUBARINFO info{};
      info.cbSize = sizeof info;
      info.hwndParent = ui_->Main();
      info.dwFlags = SHCMBF_EMPTYBAR;
      ASSERT_TRUE(SHCreateMenuBar(&info));
    });
  }

  // The settings program's fonts at the screen's DPI: Tahoma 12 pixels at 96 DPI.
  void MakeProgramFonts() {
    normal_ = MakeProgramFont(0);
    bold_ = MakeProgramFont(700);
  }

  void OpenPage(unsigned width = 240, unsigned height = 320, unsigned dpi = 96, bool programFonts = false) {
    StartScreen(width, height, dpi);
    if (programFonts) MakeProgramFonts();
    ui_->Run([&] {
      RECT area{};
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
      editor_ = std::make_unique<EditorStandIn>();
      editor_->m_Map = location_ ? location_->GetMap(0) : nullptr;
      ASSERT_TRUE(editor_->Create(ui_->Main(), u"Editor", nullptr, nullptr, nullptr, area.left, area.top,
                                  area.right - area.left, area.bottom - area.top));
      page_ = std::make_unique<CMapPropertiesPage>();
      page_->m_ParentPage = editor_.get();
      ASSERT_TRUE(page_->Create(ui_->Main(), u"Map", nullptr, normal_, bold_, area.left, area.top,
                                area.right - area.left, area.bottom - area.top));
    });
    ASSERT_TRUE(ui_->Idle());
  }

  // The tab strip's keys, as a person without a stylus moves between tabs (the last tabs lie
  // past the edge of a small screen).
  void ShowTab(int tab) {
    HWND strip = page_->GetTabStrip();
    ui_->Run([&] { SetFocus(strip); });
    ASSERT_TRUE(ui_->Idle());
    while (page_->GetCurrentTab() != tab) {
      const int before = page_->GetCurrentTab();
      ui_->Key(before < tab ? VK_RIGHT : VK_LEFT);
      ASSERT_TRUE(ui_->Idle());
      ASSERT_NE(page_->GetCurrentTab(), before);
    }
  }

  // A tap in the middle of the control of the slot.
  void TapControl(int slot) {
    RECT r{};
    ui_->Run([&] { GetWindowRect(page_->GetControl(slot), &r); });
    ui_->Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(ui_->Idle());
  }

  // A tap at a point of the host of the page.
  void TapHost(COptionsPage* page, int x, int y) {
    POINT p{x, y};
    ui_->Run([&] { ClientToScreen(page->GetHost(), &p); });
    ui_->Tap(p.x, p.y);
    ASSERT_TRUE(ui_->Idle());
  }

  bool Ok() {
    bool result = false;
    ui_->Run([&] { result = page_->Apply(); });
    return result;
  }

  std::string StartedUpdater() {
    EXPECT_EQ(WaitForSingleObject(started_, 20000), (DWORD)WAIT_OBJECT_0);
    ResetEvent(started_);
    std::u16string line;
    if (!RegReadString(HKEY_CURRENT_USER, u"SOFTWARE\\NimbovaTest\\Started", u"nvupdater.exe", &line))
      return "(none)";
    return nvtext::ToUtf8(line.c_str());
  }

  void PutOnClipboard(const std::u16string& text) {
    ui_->Run([&] {
      ASSERT_TRUE(OpenClipboard(nullptr));
      EmptyClipboard();
      const size_t bytes = (text.size() + 1) * sizeof(WCHAR);
      HLOCAL block = LocalAlloc(LMEM_FIXED, bytes);
      memcpy(block, text.c_str(), bytes);
      SetClipboardData(CF_UNICODETEXT, block);
      CloseClipboard();
    });
  }

  std::string StoredAddress() {
    std::u16string text;
    return RegReadString(HKEY_CURRENT_USER, kMapKey, u"RadarImageURL", &text) ? nvtext::ToUtf8(text.c_str())
                                                                              : "(none)";
  }

  std::unique_ptr<nvtest::UiThread> ui_;
  std::unique_ptr<CWeatherForecast> location_;
  std::unique_ptr<EditorStandIn> editor_;
  std::unique_ptr<CMapPropertiesPage> page_;
  std::unique_ptr<CMapCalibrationPage> calibration_;
  HANDLE started_ = nullptr;
  HFONT normal_ = nullptr;
  HFONT bold_ = nullptr;
};

}  // namespace

TEST(MapAddress, OnlyWebAndFileTransferAddressesAreTaken) {
  const struct {
    const char16_t* text;
    const char16_t* taken;
  } cases[] = {
      {u"http://maps.example/a.gif", u"http://maps.example/a.gif"},
      {u"  HTTPS://maps.example/b.png\r\n", u"HTTPS://maps.example/b.png"},
      {u"ftp://files.example/c.jpg", u"ftp://files.example/c.jpg"},
      {u"file:///etc/passwd", u""},
      {u"javascript:alert(1)", u""},
      {u"\\windows\\nvupdater.exe", u""},
      {u"http://", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(AcceptedMapAddress(c.text), c.taken) << nvtext::ToUtf8(c.text);
  EXPECT_EQ(AcceptedMapAddress(nullptr), u"");
}

TEST_F(MapPages, OkStoresTheChangesAndStartsTheDownloadOfThatMap) {
  MakeLocation();
  OpenPage();
  CMapImage* map = location_->GetMap(0);
  EXPECT_EQ(page_->GetControlText(4), u"http://maps.example/radar.jpg");
  ASSERT_TRUE(map->m_Image->IsValid()) << "the cached picture was loaded";

  ShowTab(2);
  TapControl(9);  // Animate
  EXPECT_TRUE(page_->GetCheck(9));
  ui_->Run([&] { page_->SetControlText(11, u"5"); });
  TapControl(12);  // restart the animation
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kMapKey, u"AnimateCurrent", 3));
  ShowTab(3);
  TapControl(13);  // resize
  ui_->Run([&] { page_->SetControlText(15, u"320"); });

  ASSERT_TRUE(Ok());
  EXPECT_EQ(editor_->m_Refreshed, 1) << "the editor heard of it";
  EXPECT_EQ(StartedUpdater(), "/manualdownloadmap 2 0");
  DWORD value = 0;
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, kMapKey, u"Animate", &value));
  EXPECT_EQ(value, 1u);
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, kMapKey, u"AnimateTotalImages", &value));
  EXPECT_EQ(value, 5u);
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, kMapKey, u"AnimateCurrent", &value));
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(map->GetEnableResize());
  EXPECT_EQ(map->GetResizeWidth(), 320) << "kept in memory, stored with the location";
  EXPECT_EQ(StoredAddress(), "http://maps.example/radar.jpg") << "an unchanged address stays";
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, kMapKey, u"ImageCRC", &value)) << "and so does its checksum";
}

// A number outside its box's range is refused with the range, and the box shows the kept number
// again: 4294967297 frames were stored as 2147483647, which a reader then decodes frame by frame.
TEST_F(MapPages, NumbersOutsideTheirRangeAreRefusedWithTheRange) {
  const struct {
    int tab, check, box;
    const char16_t* typed;
    const char* told;
  } cases[] = {
      {2, 9, 11, u"4294967297", "1 to 1024 frames"},
      {2, 9, 11, u"2147483647", "1 to 1024 frames"},
      {2, 9, 11, u"0", "1 to 1024 frames"},
      {3, 13, 15, u"99999999999", "16 to 4096 pixels"},
      {3, 13, 15, u"8", "16 to 4096 pixels"},
  };
  const std::string boxes = nvtest::DeviceRoot() + "/run/msgbox.log";
  MakeLocation();
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.typed));
    ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kMapKey, u"AnimateTotalImages", 5));
    std::filesystem::remove(boxes);
    OpenPage();
    CMapImage* map = location_->GetMap(0);
    map->SetResizeWidth(320);
    ShowTab(c.tab);
    if (!page_->GetCheck(c.check)) TapControl(c.check);  // animate, or resize
    ui_->Run([&] { page_->SetControlText(c.box, c.typed); });
    ASSERT_TRUE(Ok());
    EXPECT_EQ(StartedUpdater(), "/manualdownloadmap 2 0");
    std::ifstream in(boxes);
    const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    DWORD frames = 0;
    EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, kMapKey, u"AnimateTotalImages", &frames));
    EXPECT_EQ(frames, 5u);
    EXPECT_EQ(map->GetResizeWidth(), 320);
    ui_->Run([&] { page_.reset(); editor_.reset(); });
    ui_.reset();
  }
}

// The icon zoom beyond its range is refused at once, the box showing the zoom kept.
TEST_F(MapPages, AnIconZoomBeyondItsRangeIsRefused) {
  MakeLocation();
  OpenPage();
  CMapImage* map = location_->GetMap(0);
  ShowTab(1);
  TapControl(5);
  ui_->Run([&] { page_->SetControlText(7, u"40"); });
  TapControl(8);
  ASSERT_EQ(map->GetCroppedZoom(), 40);
  ui_->Run([&] { page_->SetControlText(7, u"4294967297"); });
  TapControl(8);
  EXPECT_EQ(map->GetCroppedZoom(), 40);
  EXPECT_EQ(page_->GetControlText(7), u"40");
  std::ifstream in(nvtest::DeviceRoot() + "/run/msgbox.log");
  const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(told.find("1 to 1000 percent"), std::string::npos) << told;
}

TEST_F(MapPages, OkWithNothingChangedStillDownloadsAndAMapTheEditorDroppedIsLeftAlone) {
  MakeLocation();
  OpenPage();
  ASSERT_TRUE(Ok());
  EXPECT_EQ(StartedUpdater(), "/manualdownloadmap 2 0");
  ui_->Run([&] { page_.reset(); });

  // A new map (number 1) that got no address: the editor drops it when it hears of the page.
  editor_->m_Dropped = std::make_unique<CMapImage>();
  editor_->m_Dropped->SetRegistryKey(location_.get(), 1);
  editor_->m_Map = editor_->m_Dropped.get();
  editor_->m_DropOnRefresh = true;
  ui_->Run([&] {
    RECT r{};
    GetWindowRect(editor_->GetWindow(), &r);
    page_ = std::make_unique<CMapPropertiesPage>();
    page_->m_ParentPage = editor_.get();
    ASSERT_TRUE(page_->Create(ui_->Main(), u"Map", nullptr, nullptr, nullptr, r.left, r.top, r.right - r.left,
                              r.bottom - r.top));
  });
  ASSERT_TRUE(ui_->Idle());
  ASSERT_TRUE(Ok());
  EXPECT_EQ(editor_->m_Refreshed, 2);
  EXPECT_EQ(page_->GetMap(), nullptr) << "the page let go of the map";
  EXPECT_EQ(location_->GetMap(1), nullptr);
}

TEST_F(MapPages, PastingTakesOnlyAWebAddressAndANewAddressForgetsTheOldImage) {
  MakeLocation();
  OpenPage();
  CMapImage* map = location_->GetMap(0);
  const struct {
    const char16_t* clipboard;
    const char* stored;
    bool forgetsImage;
  } cases[] = {
      {u"file:///etc/passwd", "http://maps.example/radar.jpg", false},
      {u"http://maps.example/radar.jpg", "http://maps.example/radar.jpg", false},
      {u"ftp://files.example/sat.gif", "ftp://files.example/sat.gif", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.clipboard));
    PutOnClipboard(c.clipboard);
    TapControl(2);  // Paste
    EXPECT_EQ(StoredAddress(), c.stored);
    DWORD crc = 0;
    EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, kMapKey, u"ImageCRC", &crc), !c.forgetsImage);
    EXPECT_EQ(map->m_Image->IsValid(), !c.forgetsImage);
  }
  EXPECT_EQ(page_->GetControlText(4), u"ftp://files.example/sat.gif");

  // Copy puts the page's address on the clipboard.
  PutOnClipboard(u"something else");
  TapControl(1);
  std::u16string text;
  ui_->Run([&] {
    ASSERT_TRUE(OpenClipboard(nullptr));
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) text = static_cast<LPCWSTR>(data);
    CloseClipboard();
  });
  EXPECT_EQ(text, u"ftp://files.example/sat.gif");
}

// An address the updater would refuse is not taken, pasted or typed, and the person is told why;
// the box shows the map's address again.
TEST_F(MapPages, AnAddressOtherThanHttpHttpsOrFtpIsToldTypedOrPasted) {
  MakeLocation();
  OpenPage();
  const std::string boxes = nvtest::DeviceRoot() + "/run/msgbox.log";
  const auto told = [&] {
    std::ifstream in(boxes);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(boxes);
    return text.find("http://, https:// or ftp://") != std::string::npos;
  };
  PutOnClipboard(u"file:///etc/hosts");
  TapControl(2);  // Paste
  EXPECT_TRUE(told()) << "pasted";
  EXPECT_EQ(StoredAddress(), "http://maps.example/radar.jpg");

  ui_->Run([&] { page_->SetControlText(4, u"file:///etc/hosts"); });
  ASSERT_TRUE(Ok());
  // The map keeps its stored address, which the download is started for.
  EXPECT_EQ(StartedUpdater(), "/manualdownloadmap 2 0");
  EXPECT_TRUE(told()) << "typed";
  EXPECT_EQ(StoredAddress(), "http://maps.example/radar.jpg");
  EXPECT_EQ(page_->GetControlText(4), u"http://maps.example/radar.jpg");
}

TEST_F(MapPages, IconZoomAndDefaultCalibrationPoints) {
  MakeLocation();
  OpenPage();
  CMapImage* map = location_->GetMap(0);
  // Points at a quarter and three quarters of the picture when none were set.
  EXPECT_EQ(map->m_Calibration[0].x, kImageWidth / 4);
  EXPECT_EQ(map->m_Calibration[0].y, kImageHeight / 4);
  EXPECT_EQ(map->m_Calibration[1].x, kImageWidth * 3 / 4);
  EXPECT_EQ(map->m_Calibration[1].y, kImageHeight * 3 / 4);

  ShowTab(1);
  TapControl(5);  // an icon cut from the image
  EXPECT_TRUE(map->GetDisplayRadarImage());
  ui_->Run([&] { page_->SetControlText(7, u"0"); });
  TapControl(8);
  EXPECT_EQ(map->GetCroppedZoom(), 1) << "0 is taken as 1";
  ui_->Run([&] { page_->SetControlText(7, u"3"); });
  TapControl(8);
  EXPECT_EQ(map->GetCroppedZoom(), 3);

  // A tap on the preview chooses the icon's centre.
  const RECT preview = page_->GetPreviewRect();
  ASSERT_GT(preview.right - preview.left, 0);
  TapHost(page_.get(), preview.left + (preview.right - preview.left) * 3 / 4,
          preview.top + (preview.bottom - preview.top) / 4);
  EXPECT_NEAR(map->GetRadarCropCenterX(), kImageWidth * 3 / 4, 2);
  EXPECT_NEAR(map->GetRadarCropCenterY(), kImageHeight / 4, 2);
}

TEST_F(MapPages, AMapAlreadyCalibratedKeepsItsPoints) {
  MakeLocation(7);
  OpenPage();
  EXPECT_EQ(location_->GetMap(0)->m_Calibration[0].x, 7);
  EXPECT_EQ(location_->GetMap(0)->m_Calibration[1].x, 0);
}

// A map picture far larger than the screen (8192 x 4096, a small file as maps of few colours
// are): the calibration tab shows it fitted holding the decoded picture once, scaled straight
// from it; it scaled a whole copy of it before, a second hundred and twenty-eight megabytes.
TEST_F(MapPages, TheCalibrationViewOfALargePictureHoldsItOnce) {
  if (nvtest::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory";
  constexpr int kLargeWidth = 8192, kLargeHeight = 4096;
  constexpr long long kDecodedKiB = (long long)kLargeWidth * kLargeHeight * 4 / 1024;
  MakeLocation();
  {
    CxImage large;
    ASSERT_TRUE(large.Create(kLargeWidth, kLargeHeight, 24));
    ASSERT_TRUE(large.FloodFill(0, 0, RGB(46, 139, 87)));
    SharedString file;
    location_->GetMap(0)->GetImageFileName(file, DataPaths().m_CachePath.GetText(), nullptr, u"jpg", -1);
    ASSERT_TRUE(large.Save(file.GetText(), CXIMAGE_FORMAT_PNG)) << large.GetLastError();
  }
  OpenPage();
  ASSERT_NE(location_->GetMap(0)->m_Image, nullptr);
  ASSERT_EQ(location_->GetMap(0)->m_Image->GetWidth(), (DWORD)kLargeWidth) << "the page holds the picture";
  nvtest::ForgetOwnPeak();
  const long long before = nvtest::PeakResidentKiB((unsigned)GetCurrentProcessId());
  ASSERT_GT(before, 0);
  ShowTab(4);
  ASSERT_GT(page_->GetCalibrationView().m_FittedZoom, 0.0) << "the view was painted";
  const long long grown = nvtest::PeakResidentKiB((unsigned)GetCurrentProcessId()) - before;
  // The page holds the picture decoded already; the view adds its own small picture, and a copy
  // of the whole does not fit.
  EXPECT_LT(grown, kDecodedKiB / 2) << "grew " << grown / 1024 << " MB";
}

TEST_F(MapPages, CalibrationTapsSetThePointAndZoomInUntilTheLimit) {
  MakeLocation();
  OpenPage();
  CMapImage* map = location_->GetMap(0);
  ShowTab(4);
  // Point 2, at the position typed for it.
  TapControl(18);
  ui_->Run([&] {
    page_->SetControlText(21, u"-151.175");
    page_->SetControlText(23, u"-33.944");
    page_->ApplyPointEdits();
  });
  EXPECT_NEAR(map->m_Calibration[1].longitude, -151.175, 0.001);
  EXPECT_NEAR(map->m_Calibration[1].latitude, -33.944, 0.001);

  const CMapCalibrationView& view = page_->GetCalibrationView();
  ASSERT_GT(view.m_FittedZoom, 0.0) << "the view was painted";
  EXPECT_EQ(view.m_Zoom, view.m_FittedZoom) << "the whole picture first";
  RECT box = view.GetViewRect();
  // Outside the view nothing changes.
  TapHost(page_.get(), box.left + 3, box.top - 3);
  EXPECT_EQ(view.m_Zoom, view.m_FittedZoom);
  EXPECT_EQ(map->m_Calibration[1].x, kImageWidth * 3 / 4);

  const double fitted = view.m_FittedZoom;
  TapHost(page_.get(), box.left + 30, box.top + 20);
  EXPECT_EQ(map->m_Calibration[1].x, (int)(30 / fitted));
  EXPECT_EQ(map->m_Calibration[1].y, (int)(20 / fitted));
  EXPECT_DOUBLE_EQ(view.m_Zoom, fitted * 2);
  EXPECT_NEAR(map->m_Calibration[1].longitude, -151.175, 0.001) << "the typed position goes with the tap";

  // Further taps in the middle keep the point and double the zoom up to the limit.
  for (int i = 0; i < 6; ++i) {
    ui_->Run([&] { UpdateWindow(page_->GetHost()); });
    box = view.GetViewRect();
    const POINT centre = view.ImageToScreen(map->m_Calibration[1].x, map->m_Calibration[1].y);
    TapHost(page_.get(), centre.x, centre.y);
  }
  ui_->Run([&] { UpdateWindow(page_->GetHost()); });
  box = view.GetViewRect();
  // The view is wider than high: its height limits the zoom, to 20 image pixels down.
  EXPECT_DOUBLE_EQ(view.m_Zoom, (double)(((box.bottom - box.top) / 10) / 2)) << "the limit";
  EXPECT_GE((box.bottom - box.top) / view.m_Zoom, 20.0);
  EXPECT_NEAR(map->m_Calibration[1].x, (int)(30 / fitted), 1);
  EXPECT_NEAR(map->m_Calibration[1].y, (int)(20 / fitted), 1);

  // Choosing point 1 returns to the whole picture with point 1's position.
  TapControl(17);
  EXPECT_EQ(view.m_CurrentPoint, 1);
  EXPECT_EQ(view.m_Zoom, view.m_FittedZoom);
  EXPECT_EQ(page_->GetControlText(23), u"0.000");
}

TEST_F(MapPages, TheCalibrationPageTakesThePointByTapAndByTheKeyboardPointer) {
  MakeLocation();
  OpenPage();
  CMapImage* map = location_->GetMap(0);
  ui_->Run([&] {
    RECT r{};
    GetWindowRect(page_->GetWindow(), &r);
    calibration_ = std::make_unique<CMapCalibrationPage>();
    calibration_->m_ParentPage = page_.get();
    ASSERT_TRUE(calibration_->Create(ui_->Main(), u"Calibrate", nullptr, nullptr, nullptr, r.left, r.top,
                                     r.right - r.left, r.bottom - r.top));
  });
  ASSERT_TRUE(ui_->Idle());
  const CMapCalibrationView& view = calibration_->GetCalibrationView();
  ASSERT_GT(view.m_FittedZoom, 0.0);
  EXPECT_EQ(view.GetViewRect().top, 0) << "the view starts at the top of the page";
  EXPECT_TRUE(calibration_->IsPointerOn());
  const POINT start = view.ImageToScreen(kImageWidth / 4, kImageHeight / 4);
  EXPECT_EQ(calibration_->GetPointerPosition().x, start.x) << "the pointer starts on the point";
  EXPECT_EQ(calibration_->GetPointerPosition().y, start.y);
  ui_->SaveScreen(1);

  // Three to the right and Enter: the pointer's place becomes the point.
  for (int i = 0; i < 3; ++i) {
    ui_->Key(VK_RIGHT);
    ASSERT_TRUE(ui_->Idle());
  }
  ui_->Key(VK_RETURN);
  ASSERT_TRUE(ui_->Idle());
  const double fitted = view.m_FittedZoom;
  EXPECT_EQ(map->m_Calibration[0].x, (int)((start.x + 3) / fitted));
  EXPECT_DOUBLE_EQ(view.m_Zoom, fitted * 2);
  EXPECT_FALSE(calibration_->IsPointerOn() && view.m_Zoom == fitted);

  // A tap zooms in once more around the tapped pixel.
  ui_->Run([&] { UpdateWindow(calibration_->GetHost()); });
  const POINT at = view.ImageToScreen(map->m_Calibration[0].x, map->m_Calibration[0].y);
  TapHost(calibration_.get(), at.x + 4, at.y);
  EXPECT_DOUBLE_EQ(view.m_Zoom, fitted * 4);
  ui_->Run([&] { UpdateWindow(calibration_->GetHost()); });
  ui_->SaveScreen(2);

  bool applied = false;
  ui_->Run([&] { applied = calibration_->Apply(); });
  EXPECT_TRUE(applied);
  EXPECT_FALSE(calibration_->IsPointerOn());
}

// The first row of the address tab and the degree boxes of the calibration tab at both screen
// sizes: the check box's left text and the label right of its box stay apart, and a longitude
// of three decimals with its sign fits its box in the page's font.
TEST_F(MapPages, TheAddressRowAndTheDegreeBoxesFitAtQvgaAndVga) {
  MakeLocation(0, -151.209);
  const struct {
    unsigned width, height, dpi;
  } screens[] = {{240, 320, 96}, {480, 640, 192}};
  for (const auto& s : screens) {
    SCOPED_TRACE(s.width);
    OpenPage(s.width, s.height, s.dpi);
    const int scale = (int)s.dpi / 96;
    ui_->Run([&] {
      RECT check{}, label{};
      GetWindowRect(page_->GetControl(0), &check);
      GetWindowRect(page_->GetControl(3), &label);
      EXPECT_GE(label.left - check.right, 4 * scale) << "\"Static\" and \"Address\" read as two words";
      for (int slot : {21, 23}) {
        HWND edit = page_->GetControl(slot);
        WCHAR text[32] = {};
        GetWindowTextW(edit, text, 32);
        if (slot == 21) {
          EXPECT_EQ(nvtext::ToUtf8(text), "-151.209");
        }
        HDC dc = GetDC(edit);
        HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageW(edit, WM_GETFONT, 0, 0));
        SIZE extent{};
        GetTextExtentPoint32W(dc, u"-180.000", 8, &extent);
        SelectObject(dc, old);
        ReleaseDC(edit, dc);
        RECT client{};
        GetClientRect(edit, &client);
        // The edit box keeps 3 pixels (at 96 DPI) free on each side of its text.
        EXPECT_LE(extent.cx, client.right - 6 * scale) << "slot " << slot;
      }
    });
    ui_->Run([&] {
      page_.reset();
      editor_.reset();
    });
    ui_.reset();
  }
}

TEST_F(MapPages, EveryTextOfEveryTabFitsItsControlAtQvgaAndVga) {
  MakeLocation(0, -151.209);
  const struct {
    unsigned width, height, dpi;
  } screens[] = {{240, 320, 96}, {480, 640, 192}};
  for (const auto& s : screens) {
    SCOPED_TRACE(s.width);
    OpenPage(s.width, s.height, s.dpi, true);
    for (int tab = 0; tab < 5; ++tab) {
      ShowTab(tab);
      std::vector<std::string> faults, overlaps;
      ui_->Run([&] {
        const std::vector<nvgdi::DrawnText> texts = nvtest::PaintWatched(page_->GetWindow());
        faults = nvtest::TextsThatDoNotFit(texts);
        for (std::string& under : nvtest::TextsUnderOtherControls(texts, page_->GetHost()))
          faults.push_back(std::move(under));
        overlaps = nvtest::OverlappingControls(page_->GetHost());
        for (std::string& close : nvtest::ControlsSideBySideTooClose(page_->GetHost(), ScaleX(4)))
          overlaps.push_back(std::move(close));
      });
      for (const std::string& fault : faults) ADD_FAILURE() << "tab " << tab << ": " << fault;
      for (const std::string& overlap : overlaps) ADD_FAILURE() << "tab " << tab << ": " << overlap;
    }
    ui_->Run([&] {
      page_.reset();
      editor_.reset();
    });
    ui_.reset();
    DeleteFonts();
  }
}

TEST_F(MapPages, ScreenshotsAtQvgaAndVga) {
  MakeLocation(0, -151.209);
  const struct {
    unsigned width, height, dpi;
  } screens[] = {{240, 320, 96}, {480, 640, 192}};
  unsigned shot = 1;
  for (const auto& s : screens) {
    SCOPED_TRACE(s.width);
    OpenPage(s.width, s.height, s.dpi);
    ui_->SaveScreen(shot++);
    ShowTab(1);
    TapControl(5);
    // The icon's centre chosen by a tap on the preview.
    const RECT preview = page_->GetPreviewRect();
    TapHost(page_.get(), (preview.left + preview.right) / 2, (preview.top + preview.bottom) / 2);
    ui_->SaveScreen(shot++);
    ShowTab(4);
    ui_->Run([&] { UpdateWindow(page_->GetHost()); });
    const RECT view = page_->GetCalibrationView().GetViewRect();
    EXPECT_GT(view.right - view.left, (int)s.width / 2) << "the view fills the host's width";
    ui_->SaveScreen(shot++);
    ui_->Run([&] {
      page_.reset();
      editor_.reset();
    });
    ui_.reset();
    // The page stores nothing before OK: the map in memory is put back as it was.
    location_->GetMap(0)->SetDisplayRadarImage(false);
  }
}

namespace {

// The host's pixels on the screen, row by row.
std::vector<COLORREF> HostPixels(HWND host) {
  RECT r{};
  GetClientRect(host, &r);
  MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&r), 2);
  const nvtest::ScreenPixels pixels;
  std::vector<COLORREF> out;
  for (int y = std::max(0, (int)r.top); y < std::min(pixels.Height(), (int)r.bottom); ++y)
    for (int x = std::max(0, (int)r.left); x < std::min(pixels.Width(), (int)r.right); ++x)
      out.push_back(pixels.At(x, y));
  return out;
}

// White pixels of a rectangle of the host.
int WhiteIn(HWND host, RECT r) {
  MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return nvtest::ScreenPixels().Count(r, RGB(255, 255, 255));
}

}  // namespace

// A person types into the address box (the input panel comes up and stays while a tab is tapped)
// and goes to the Calibrate tab: the view is laid out beside the panel, small. A tap beside the
// view closes the panel; the view then takes the room the panel left, at QVGA and VGA, and a tap
// on it repaints what the screen shows of it whole: nothing of the view as it was is left.
class MapPagesBesideThePanel : public MapPages {
 protected:
  struct Screen {
    unsigned width, height, dpi;
  };
  static constexpr Screen kScreens[] = {{240, 320, 96}, {480, 640, 192}};

  // The Calibrate tab first shown with the panel up; the view's rectangle then.
  RECT CalibrateBesideThePanel(const Screen& s) {
    OpenPage(s.width, s.height, s.dpi);
    TapControl(4);
    ShowTab(4);
    ui_->Run([&] { UpdateWindow(page_->GetHost()); });
    return page_->GetCalibrationView().GetViewRect();
  }
  void ClosePage() {
    ui_->Run([&] {
      page_.reset();
      editor_.reset();
    });
    ui_.reset();
  }
  RECT HostClient() {
    RECT r{};
    ui_->Run([&] { GetClientRect(page_->GetHost(), &r); });
    return r;
  }
};

TEST_F(MapPagesBesideThePanel, TheViewTakesTheRoomThePanelLeaves) {
  MakeLocation();
  unsigned shot = 1;
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.width);
    const RECT small = CalibrateBesideThePanel(s);
    const RECT shorter = HostClient();
    ASSERT_GT(small.bottom - small.top, 0) << "the view was painted";
    EXPECT_LT(small.right - small.left, shorter.right) << "beside the panel the view is narrower than the host";

    TapHost(page_.get(), shorter.right - ScaleX(4), (small.top + small.bottom) / 2);
    ui_->Run([&] { UpdateWindow(page_->GetHost()); });
    ui_->SaveScreen(shot++);
    const RECT whole = page_->GetCalibrationView().GetViewRect();
    const RECT host = HostClient();
    ASSERT_GT(host.bottom, shorter.bottom) << "the panel went";
    EXPECT_EQ(whole.right - whole.left, host.right) << "the view fills the host's width again";
    EXPECT_EQ(whole.bottom - whole.top, host.right * kImageHeight / kImageWidth);
    // The picture, not the host's white, where the panel's room was.
    int white = 0;
    const RECT gained{small.right, small.top, host.right, small.bottom};
    ui_->Run([&] { white = WhiteIn(page_->GetHost(), gained); });
    EXPECT_LT(white, (gained.right - gained.left) * (gained.bottom - gained.top) / 10);
    ClosePage();
  }
}

TEST_F(MapPagesBesideThePanel, ATapRepaintsTheViewWhole) {
  MakeLocation();
  unsigned shot = 1;
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.width);
    const RECT small = CalibrateBesideThePanel(s);
    const RECT shorter = HostClient();
    TapHost(page_.get(), shorter.right - ScaleX(4), (small.top + small.bottom) / 2);
    for (int tap = 0; tap < 2; ++tap) {
      SCOPED_TRACE(tap);
      const RECT view = page_->GetCalibrationView().GetViewRect();
      TapHost(page_.get(), (view.left + view.right) / 2 + ScaleX(3), (view.top + view.bottom) / 2);
      std::vector<COLORREF> after, repainted;
      ui_->Run([&] {
        UpdateWindow(page_->GetHost());
        after = HostPixels(page_->GetHost());
      });
      ui_->SaveScreen(shot++);
      ui_->Run([&] {
        // The whole host painted anew, its controls too, to compare with.
        InvalidateRect(page_->GetHost(), nullptr, TRUE);
        UpdateWindow(page_->GetHost());
        for (HWND child = GetWindow(page_->GetHost(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
          UpdateWindow(child);
        repainted = HostPixels(page_->GetHost());
      });
      ASSERT_EQ(after.size(), repainted.size());
      size_t stale = 0;
      for (size_t i = 0; i < after.size(); ++i) stale += after[i] != repainted[i];
      EXPECT_EQ(stale, 0u) << "pixels left from before the tap";
    }
    ClosePage();
  }
}
