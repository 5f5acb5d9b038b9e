// The save side of the option records: their setters store at once, their saves write every
// value, to the registry or a settings file.
#include <gtest/gtest.h>

#include <string>

#include "core/icons/NimbovaOptionsIcons.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "platform/text/wtext.h"

namespace {

// The record spreads its values over several keys: the switches and expiry times are looked up
// directly under Update, while the start and end times and the rate are looked up under its Other
// subkey.
const WCHAR kUpdate[] = NV_REGISTRY_KEY u"\\Update";
const WCHAR kOther[] = NV_REGISTRY_KEY u"\\Update\\Other";
const WCHAR kFile[] = u"\\options-test.nvs";

// A missing value comes back as 0xDEAD, because the result of the read is dropped and the preset
// stays. That keeps "never stored" apart from a stored 0, which the tests below rely on.
DWORD Dword(LPCWSTR key, LPCWSTR name) {
  DWORD value = 0xDEAD;
  (void)ReadSettingDword(nullptr, key, name, &value);
  return value;
}

std::u16string Text(LPCWSTR key, LPCWSTR name) {
  std::u16string text;
  return ReadSettingString(nullptr, key, name, &text) ? text : u"<none>";
}

}  // namespace

TEST(UpdateOptionsSave, SwitchesAndValueSetters) {
  CNVUpdateOptions options;
  // Assigning the member stores nothing. It only sets the disabled bit in memory, so the first
  // setter call has a bit to clear. The flag is inverted: enabling clears it, disabling sets it.
  options.m_UpdateType = NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_CONNECTION_MANAGER_DISABLED;
  options.SetConnectionManagerEnabled(true);
  EXPECT_EQ(Dword(kUpdate, u"UpdateType") & NV_UPDATE_CONNECTION_MANAGER_DISABLED, 0u);
  options.SetConnectionManagerEnabled(false);
  EXPECT_NE(Dword(kUpdate, u"UpdateType") & NV_UPDATE_CONNECTION_MANAGER_DISABLED, 0u);
  options.SetForcePower(true);
  EXPECT_NE(Dword(kUpdate, u"UpdateType") & NV_UPDATE_FORCE_POWER, 0u);

  struct Case {
    // Values from 1 to 14 are raised to 15, while 0 and anything from 15 up are kept: 10 is stored
    // as 15, 600 as 600. The 600 case must stay last, because the reload further down expects it.
    int set, stored;
  } expiries[] = {{10, 15}, {1, 15}, {14, 15}, {0, 0}, {15, 15}, {600, 600}};
  for (const Case& c : expiries) {
    options.SetExpireImages(c.set);
    EXPECT_EQ(Dword(kUpdate, u"ExpireImages"), (DWORD)c.stored) << c.set;
    options.SetExpireCurrentConditions(c.set);
    EXPECT_EQ(Dword(kUpdate, u"ExpireCurrentConditions"), (DWORD)c.stored) << c.set;
  }

  SYSTEMTIME start = {};
  start.wYear = 2026;
  start.wHour = 6;
  start.wMinute = 30;
  // With false the time goes to the Other key, as hours, minutes and seconds; the zeroed seconds
  // give "06:30:00".
  options.SetStartUpdate(start, false);
  EXPECT_EQ(Text(kOther, u"StartUpdate"), u"06:30:00");
  // Only that value: the rest of the record stays as stored (here: not at all), so a value
  // another program stored meanwhile is not put back from this program's copy.
  EXPECT_EQ(Dword(kOther, u"UpdateRate"), 0xDEADu);
  EXPECT_EQ(Text(kOther, u"EndUpdate"), u"<none>");
  EXPECT_EQ(Dword(kUpdate, u"UpdatesCheck"), 0xDEADu);

  // A fresh record has only the registry to draw on, so these matches prove that the stored forms
  // can be read back.
  CNVUpdateOptions loaded;
  loaded.Load(nullptr);
  EXPECT_EQ(loaded.m_StartUpdateOther.wHour, 6);
  EXPECT_EQ(loaded.m_StartUpdateOther.wMinute, 30);
  EXPECT_EQ(loaded.GetExpireImages(), 600);

  options.SetIfRequiredConnectUsingThisConnection(u"GPRS");
  EXPECT_EQ(Text(NV_REGISTRY_KEY u"\\Update\\Cellular", u"IfRequiredConnectUsingThisConnection"), u"GPRS");
  // Null removes the stored value instead of writing an empty text, and the copy in memory becomes
  // empty.
  options.SetIfRequiredConnectUsingThisConnection(nullptr);
  EXPECT_EQ(Text(NV_REGISTRY_KEY u"\\Update\\Cellular", u"IfRequiredConnectUsingThisConnection"), u"<none>");
  EXPECT_EQ(std::u16string(options.m_IfRequiredConnectUsingThisConnection), u"");
}

TEST(OptionRecordsSave, SettersStoreAtOnce) {
  CUnitSettings units;
  units.SetTemperatureUnits(1);
  units.SetElevationUnits(0);
  units.SetWindVector(true);
  EXPECT_EQ(Dword(NV_REGISTRY_KEY, u"TemperatureUnits"), 1u);
  EXPECT_EQ(Dword(NV_REGISTRY_KEY, u"ElevationUnits"), 0u);
  EXPECT_EQ(Dword(NV_REGISTRY_KEY, u"WindVector"), 1u);

  CBaseOptions base;
  base.SetTempMaxMinLayout(4);
  base.SetDisplayFullTimeStampDate(true);
  EXPECT_EQ(Dword(NV_REGISTRY_KEY, u"TempMaxMinLayout"), 4u);
  EXPECT_EQ(Dword(NV_REGISTRY_KEY, u"DisplayFullTimeStampDate"), 1u);

  CNimbovaOptionsIcons icons;
  icons.SetSelectedIcons(5, u"VGA");
  // A null name leaves no value behind for this index.
  icons.SetSelectedIcons(1, nullptr);
  EXPECT_EQ(Text(NV_REGISTRY_KEY, u"SelectedIcons1"), u"<none>");
  icons.SetSelectedIcons(2, u"Big");
  EXPECT_EQ(Text(NV_REGISTRY_KEY, u"SelectedIcons2"), u"Big");
  EXPECT_EQ(std::u16string(icons.GetSelectedName(2)), u"Big");
}

TEST(OptionRecordsSave, FilesGetEveryValueAndNoFixTime) {
  CBaseOptions base;
  base.m_TempMaxMinLayout = 7;
  base.SetDebugFolder(u"\\");
  CGPSOptions gps;
  // Set directly rather than through a setter, so the latitude can't reach the registry before
  // Save is called below.
  gps.m_GPSLatitude = 52.25;
  {
    // The inner scope destroys the writing object before the same file is opened for reading.
    CSettingsFile file(kFile, CSettingsFile::kWrite);
    base.Export(file);
    gps.Export(file);
  }
  CSettingsFile file(kFile, CSettingsFile::kRead);
  DWORD value = 0;
  std::u16string text;
  // Only the presence of these values is checked, since most were never changed from their initial
  // state.
  for (LPCWSTR name : {u"DisplayFullTimeStampDate", u"TempMaxMinLayout", u"DownloadedIconSize",
                       u"ThumbnailSize", u"Options", u"Debug", u"GPSOptions"})
    EXPECT_TRUE(file.GetDword(NV_REGISTRY_KEY, name, &value)) << nvtext::ToUtf8(name);
  EXPECT_TRUE(file.GetString(NV_REGISTRY_KEY, u"DebugFolder", &text));
  ASSERT_TRUE(file.GetString(NV_REGISTRY_KEY, u"GPSLatitude", &text));
  EXPECT_EQ(text, u"52.250000");
  EXPECT_FALSE(file.GetString(NV_REGISTRY_KEY, u"GPSTimeStamp", &text));
  // This check has to come before Save, which puts the same value into the registry.
  EXPECT_EQ(Text(NV_REGISTRY_KEY, u"GPSLatitude"), u"<none>") << "nothing reached the registry";

  // Unlike Export, Save also writes GPSTimeStamp.
  ASSERT_TRUE(gps.Save());  // the updater's store of a fix
  EXPECT_EQ(Text(NV_REGISTRY_KEY, u"GPSLatitude"), u"52.250000");
  EXPECT_NE(Text(NV_REGISTRY_KEY, u"GPSTimeStamp"), u"<none>");
}
