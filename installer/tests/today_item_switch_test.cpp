/*
 * Follows the registry through switching the item off and on again. Prepare sets up both products'
 * values, SwitchOff runs, the test plays the package installer's part where one is needed, and one
 * of the two SwitchOn methods finishes. The checks cover the item's own key and the Galendra tab's
 * key.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/registry/Registry.h"
#include "installer/TodayItemSwitch.h"
#include "platform/registry/registry.h"

namespace {

const char16_t kItemKey[] = u"Software\\Microsoft\\Today\\Items\\Nimbova";
const char16_t kGalendraItemKey[] = u"Software\\Microsoft\\Today\\Items\\Galendra";
const char16_t kTabKey[] = u"Software\\Quelmor\\Galendra\\TabSettings\\Nimbova";

// A value that cannot be read comes back as 0xDEAD, which no test expects, so a missing value is
// not mistaken for 0.
DWORD Dword(HKEY root, const char16_t* key, const char16_t* name) {
  DWORD value = 0xDEAD;
  (void)RegReadDword(root, key, name, &value);
  return value;
}

// A missing value reads as an empty text, which is how the tests check that one was deleted or
// never written.
std::u16string Text(HKEY root, const char16_t* key, const char16_t* name) {
  std::u16string text;
  (void)RegReadString(root, key, name, &text);
  return text;
}

// A device with the suite's item listed and the other product's item and tab set as given.
void Prepare(DWORD galendraEnabled, DWORD tabEnabled) {
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_LOCAL_MACHINE, kItemKey, u"DLL", u"\\windows\\nimbova.dll"));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled", 1));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, kGalendraItemKey, u"Enabled", galendraEnabled));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, kTabKey, u"Enabled", tabEnabled));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"NVUtilsPath", u"\\x"));
}

}  // namespace

TEST(TodayItemSwitch, OffTakesTheItemOffTheHomeScreenAndSwitchesTheTabOver) {
  Prepare(1, 1);
  // A pause of 0 keeps SwitchOff from waiting for a home screen to unload the item.
  CTodayItemSwitch item(0);
  item.SwitchOff();
  EXPECT_TRUE(item.TabHostChanged());
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kItemKey, u"DLL"), u"");
  EXPECT_EQ(Dword(HKEY_CURRENT_USER, kTabKey, u"Enabled"), 2u);
  EXPECT_EQ(Text(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"NVUtilsPath"), u"");
}

TEST(TodayItemSwitch, AfterAnInstallationTheTabShowsTheItemAgainWithItsLibrary) {
  // 1 is a tab that was showing the item, 2 one already switched over before this run; both must
  // end at 1.
  for (DWORD before : {1u, 2u}) {
    Prepare(1, before);
    CTodayItemSwitch item(0);
    item.SwitchOff();
    // The package installer lists the item again between the two steps.
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_LOCAL_MACHINE, kItemKey, u"DLL", u"\\windows\\nimbova.dll"));
    item.SwitchOnAfterInstall();
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kTabKey, u"Enabled"), 1u) << before;
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), 0u) << before;
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kTabKey, u"DLL"), u"\\windows\\nimbova.dll") << before;
  }
}

TEST(TodayItemSwitch, OtherValuesOfTheTabAndADisabledHostAreLeftAlone) {
  for (DWORD galendra : {0u, 1u}) {
    // Each round has one reason to leave the tab alone: with Galendra's item disabled the tab is
    // at 1, and with it enabled the tab is at 0.
    const DWORD tab = galendra ? 0u : 1u;
    Prepare(galendra, tab);
    CTodayItemSwitch item(0);
    item.SwitchOff();
    EXPECT_FALSE(item.TabHostChanged());
    item.SwitchOnAfterInstall();
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kTabKey, u"Enabled"), tab);
    // The tab does not show the item, so the home screen's own entry must stay enabled.
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), 1u);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kTabKey, u"DLL"), u"");
  }
}

TEST(TodayItemSwitch, AfterARemovalTheOtherProductsTabIsAsItWas) {
  for (DWORD before : {1u, 2u}) {
    Prepare(1, before);
    // SwitchOnAfterInstall would replace this value; after a removal it has to stay.
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, kTabKey, u"DLL", u"\\its\\own.dll"));
    CTodayItemSwitch item(0);
    item.SwitchOff();
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kItemKey);  // the package installer removed the item
    item.SwitchOnAfterRemoval();
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kTabKey, u"Enabled"), before);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kTabKey, u"DLL"), u"\\its\\own.dll");
    HKEY key = nullptr;
    // Opening must fail, as SwitchOnAfterRemoval may not bring the removed item's key back.
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kItemKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  }
}
