// Skytune's locations page and location editor driven by the keys, as a person without a stylus
// drives them: a position typed into the editor (the decimal comma of the keyboard, texts that
// are no latitude or longitude) and the focus moved through every control of the page with Up,
// Down and Tab, given back to the control that had it when the editor closes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/input.h"
#include "platform/window/window.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 20000;

// A listed location whose position is typed (automatic off), with one station near it.
void StoreTypedPlace(int number, LPCWSTR code, LPCWSTR name) {
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
  ASSERT_TRUE(
      WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(number).c_str(), code));
  for (const auto& [value, text] :
       {std::pair<LPCWSTR, LPCWSTR>{u"CityName", name},
        {u"Latitude", u"64.130000"},
        {u"Longitude", u"21.900000"},
        {u"ManualTimezone", u"1"},
        {u"ICAOStation", u"BIRK|Reykjavik|64.13|21.94|48"}})
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), value, text));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ICAOStations", 1));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"AutoUpdate", 1));
}

DWORD StoredHome() {
  DWORD home = 0xDEADBEEF;
  (void)RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", &home);
  return home;
}

class LocationKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    RegisterWindowMessages();
  }

  void TearDown() override { nvtest::EndStartedProgram(program_, kGuardMs); }

  void StartProgram(const std::u16string& commandLine) {
    ASSERT_NO_FATAL_FAILURE(StartIdle(commandLine, &program_));
  }

  void TypeOver(const std::string& text) { skytunetest::TypeOver(program_, text); }

  // The page's Close, then the list's Close, then the program's end.
  void CloseAllAndEnd() {
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
    ShutDownAndEnd(&program_, kGuardMs);
  }

  PROCESS_INFORMATION program_{};
};

}  // namespace

// The editor's position tab with automatic off: the latitude and longitude boxes read a decimal
// comma as meant, refuse with a word naming the box what is no latitude or longitude (nothing
// cut, nothing beyond the poles or the date line, no NaN) and keep the editor open with what was
// typed, and the location's stations go only when the position really moved. One program start
// a case, so that each case stays short on a busy machine.
struct TypedPosition {
  const char* longitude;  // null: the box as shown
  const char* latitude;
  const char16_t* storedLatitude;
  bool stationsKept;
  std::vector<std::string> told;
};

class TypedPositionKeys : public LocationKeys,
                          public ::testing::WithParamInterface<TypedPosition> {};

TEST_P(TypedPositionKeys, IsReadWholeOrRefusedWithAWord) {
  const TypedPosition& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StoreTypedPlace(1, u"MYPLACE1", u"Somewhere"));
  std::remove((nvtest::DeviceRoot() + "/run/msgbox.log").c_str());
  ASSERT_NO_FATAL_FAILURE(StartProgram(u"1 0"));
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  // From the first control of the place tab to the tab strip, the position tab, past its
  // automatic box to the longitude box, then the latitude box.
  Keys({"UP", "RIGHT", "DOWN", "DOWN"});
  if (c.longitude) {
    ASSERT_NO_FATAL_FAILURE(TypeOver(c.longitude));
  }
  Keys({"DOWN"});
  if (c.latitude) {
    ASSERT_NO_FATAL_FAILURE(TypeOver(c.latitude));
  }
  if (c.told.empty()) {
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Locations"), "Locations");
    ASSERT_NO_FATAL_FAILURE(CloseAllAndEnd());
  } else {
    // Refused: the editor stays open (a key the program ignores is answered once the Close is
    // done); the program ended from there stores nothing of it.
    Keys({"F1", "0x10"});
    EXPECT_EQ(Title(), "Location");
    ShutDownAndEnd(&program_, kGuardMs);
  }

  EXPECT_EQ(Stored(u"MYPLACE1", u"Latitude"), c.storedLatitude);
  EXPECT_EQ(Stored(u"MYPLACE1", u"Longitude"), u"21.900000");
  EXPECT_EQ(Stored(u"MYPLACE1", u"ICAOStation").empty(), !c.stationsKept);
  const std::string log = MessageLog();
  for (const std::string& told : c.told) EXPECT_NE(log.find(told), std::string::npos) << log;
  if (c.told.empty()) {
    EXPECT_EQ(log.find("is not a l"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    LocationKeys, TypedPositionKeys,
    ::testing::Values(
        TypedPosition{nullptr, "64,13", u"64.130000", true, {}},
        TypedPosition{"21,9", "64,2", u"64.200000", false, {}},
        TypedPosition{nullptr, "64,135", u"64.135000", false, {}},
        TypedPosition{"200", "51m5", u"64.130000", true,
                      {"51m5 is not a latitude", "200 is not a longitude"}},
        TypedPosition{"1e39", "9551", u"64.130000", true,
                      {"9551 is not a latitude", "1e39 is not a longitude"}},
        TypedPosition{nullptr, "NaN", u"64.130000", true, {"NaN is not a latitude"}}));

// Up and Down walk the page's controls in their order, through the list's rows and past them to
// the buttons; Tab does the same without moving the row. Enter then works the button reached.
// The editor opened by Enter or by a tap gives the focus back to Edit when it closes, so Enter
// opens it again.
TEST_F(LocationKeys, KeysReachEveryButtonOfTheLocationsPageAndComeBackAfterTheEditor) {
  for (int n = 1; n <= 3; ++n) {
    const std::u16string code = u"MYPLACE" + nvtext::FromUtf8(std::to_string(n));
    const std::u16string name = u"Place" + nvtext::FromUtf8(std::to_string(n));
    ASSERT_NO_FATAL_FAILURE(StoreTypedPlace(n, code.c_str(), name.c_str()));
  }
  ASSERT_NO_FATAL_FAILURE(StartProgram(u""));
  Keys({"2"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");

  // New, then the list at its first row and down to the second; Tab past Delete, Up, Down and
  // Edit to Set home.
  Keys({"DOWN", "DOWN", "TAB", "TAB", "TAB", "TAB", "TAB", "RETURN"});
  // Back up to Edit: the editor opens on the chosen row by Enter.
  Keys({"UP", "RETURN"});
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  Keys({"RETURN"});
  EXPECT_EQ(TitleBecomes("Location"), "Location") << "Edit has the focus again";
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");

  // From Edit up to Down, then a tap on Edit (the right column's fifth button on the default
  // 240 x 320 screen): the editor's Close gives the focus to the tapped button.
  Keys({"UP"});
  RunTool("tap Skytune 185 96");
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  Keys({"RETURN"});
  EXPECT_EQ(TitleBecomes("Location"), "Location") << "the tapped Edit has the focus again";
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  ASSERT_NO_FATAL_FAILURE(CloseAllAndEnd());
  EXPECT_EQ(StoredHome(), 1u) << "Set home was reached with the keys";
  EXPECT_EQ(StoredCode(2), u"MYPLACE2");
}
