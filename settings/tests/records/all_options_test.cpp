// Every option record through export and import, and the records the program writes at its end.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/locations/LocationListLock.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/registry/SettingsFile.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "settings/locations/SettingsLocationList.h"
#include "settings/records/AllOptions.h"
#include "settings/records/LanguageIdRecord.h"
#include "core/records/DownloadOptions.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/registry/change_group.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_faults.h"
#include "platform/text/wtext.h"
#include "platform/testing/testing.h"

namespace {

// These tests run as the settings program.
const bool kAsSettingsProgram =
    nvtest::SetUpEveryCase([] { SetSignallingProgram(NVProgram_Skytune); });

// The tests that export write this path inside an inner block and open it for reading afterwards,
// so the writing object is destroyed before the file is read.
const WCHAR kExport[] = u"\\export-test.nvs";
// These are macros because the key is joined from adjacent string literals, which needs
// NV_REGISTRY_KEY itself to be a literal; a constant variable could not be joined this way.
#define UPDATE NV_REGISTRY_KEY u"\\Update"
#define CELLULAR NV_REGISTRY_KEY u"\\Update\\Cellular"
#define OTHER NV_REGISTRY_KEY u"\\Update\\Other"

// One stored setting: where it lies and what it holds. The pointers are not owned, so they must
// outlive the entry; the tables here use string literals.
struct Value {
  const char16_t* key;
  const char16_t* name;
  // The type held here chooses between the number and the text functions in Put, Stored and
  // Expected. The tables therefore spell numbers as DWORD{1}, not as a bare 1.
  std::variant<DWORD, const char16_t*> value;
};

// A value of every record that export carries, each away from its default so that a value the
// import misses shows.
const std::vector<Value> kImported = {
    {NV_REGISTRY_KEY, u"DisplayFullTimeStampDate", DWORD{1}},
    {NV_REGISTRY_KEY, u"TempMaxMinLayout", DWORD{3}},
    {NV_REGISTRY_KEY, u"DownloadedIconSize", DWORD{50}},
    {NV_REGISTRY_KEY, u"ThumbnailSize", DWORD{30}},
    {NV_REGISTRY_KEY, u"Options", DWORD{1}},
    {NV_REGISTRY_KEY, u"Debug", DWORD{0}},
    {NV_REGISTRY_KEY, u"DebugFolder", u"\\logs"},
    {NV_REGISTRY_KEY, u"SelectedIcons0", u"Small Set"},
    {NV_REGISTRY_KEY, u"SelectedIcons1", u"Normal Set"},
    {NV_REGISTRY_KEY, u"SelectedIcons2", u""},
    {NV_REGISTRY_KEY, u"SelectedIcons3", u"Largest"},
    {NV_REGISTRY_KEY, u"TemperatureUnits", DWORD{1}},
    {NV_REGISTRY_KEY, u"PressureUnits", DWORD{2}},
    {NV_REGISTRY_KEY, u"DistanceUnits", DWORD{1}},
    {NV_REGISTRY_KEY, u"ElevationUnits", DWORD{3}},
    {NV_REGISTRY_KEY, u"SpeedUnits", DWORD{3}},
    {NV_REGISTRY_KEY, u"WindVector", DWORD{1}},
    {NV_REGISTRY_KEY, u"DateFormat", DWORD{1}},
    {NV_REGISTRY_KEY, u"GPSOptions", DWORD{2}},
    {NV_REGISTRY_KEY, u"GPSLongitude", u"-1.500000"},
    {NV_REGISTRY_KEY, u"GPSLatitude", u"52.250000"},
    {NV_REGISTRY_KEY, u"GPSElevation", u"80.000000"},
    {UPDATE, u"UpdateType", DWORD{0x1F8307EF}},
    {UPDATE, u"SystemClockCheckUpdateRate", DWORD{5000}},
    {UPDATE, u"FailedUpdateWaitTime", DWORD{9}},
    {UPDATE, u"ExpireCurrentConditions", DWORD{120}},
    {UPDATE, u"ExpireImages", DWORD{180}},
    {UPDATE, u"ExpireEarthquakes", DWORD{3}},
    {UPDATE, u"UpdatesCheck", DWORD{0}},
    {CELLULAR, u"UpdateRate", DWORD{30}},
    {CELLULAR, u"ImageUpdateRate", DWORD{31}},
    {CELLULAR, u"ForecastUpdateRate", DWORD{32}},
    {CELLULAR, u"HistoricalUpdateRate", DWORD{33}},
    {CELLULAR, u"EarthquakesUpdateRate", DWORD{34}},
    {CELLULAR, u"StartUpdate", u"05:15:00"},
    {CELLULAR, u"EndUpdate", u"21:45:30"},
    {CELLULAR, u"IfRequiredConnectUsingThisConnection", u"My GPRS"},
    {CELLULAR, u"OnlyConnectUsingThisProvider", u"Carrier"},
    {OTHER, u"UpdateRate", DWORD{40}},
    {OTHER, u"ImageUpdateRate", DWORD{41}},
    {OTHER, u"ForecastUpdateRate", DWORD{42}},
    {OTHER, u"HistoricalUpdateRate", DWORD{43}},
    {OTHER, u"EarthquakesUpdateRate", DWORD{44}},
    {OTHER, u"StartUpdate", u"04:00:00"},
    {OTHER, u"EndUpdate", u"23:30:00"},
    {NV_NOTIFICATIONS_KEY, u"Options", DWORD{0x10}},
    {NV_CONSOLE_SETTINGS_KEY, u"SLViewSettings", DWORD{0x80000001}},
    {NV_CONSOLE_SETTINGS_KEY, u"AnimatedDelay", DWORD{750}},
    {NV_CONSOLE_SETTINGS_KEY, u"SLSelectedIcons", DWORD{2}},
    {NV_REGISTRY_KEY, u"DisplayCurrentConditions", DWORD{0}},
    {NV_REGISTRY_KEY, u"ForecastFontSize", DWORD{85}},
    {NV_REGISTRY_KEY, u"DefaultTabFontSize", DWORD{75}},
    {NV_REGISTRY_KEY, u"FontColour", DWORD{0x123456}},
    {NV_REGISTRY_KEY, u"EnableCustomFontColour", DWORD{1}},
    {NV_REGISTRY_KEY, u"DisplayDewPoint", DWORD{1}},
    {NV_REGISTRY_KEY, u"DisplayIconIconsBelow", DWORD{1}},
    {NV_REGISTRY_KEY, u"DisplayWindArrowWeatherIconOverlay", DWORD{1}},
    {NV_REGISTRY_KEY, u"DisplayLastUpdateTime", DWORD{1}},
    {NV_REGISTRY_KEY, u"LastUpdateTimeAlignment", DWORD{2}},
    {NV_REGISTRY_KEY, u"SelectedIcons", DWORD{3}},
    {NV_REGISTRY_KEY, u"DisplaySettingsButton", DWORD{0}},
    {NV_REGISTRY_KEY, u"DisplayTabClock", DWORD{0}},
    {NV_REGISTRY_KEY, u"DisplayTabDigitalClock", DWORD{1}},
    {NV_REGISTRY_KEY, u"DisplayTabWeatherIcon", DWORD{1}},
    {NV_REGISTRY_KEY, u"EnableTodayScreenTouchHandling", DWORD{0}},
    {NV_REGISTRY_KEY, u"AutoRotateCities", DWORD{1}},
    {NV_REGISTRY_KEY, u"AutoRotateDelay", DWORD{20000}},
    {NV_REGISTRY_KEY, u"TodayStartupDelay", DWORD{30000}},
    {NV_REGISTRY_KEY, u"SkinFilename", u"\\skins\\mine.nvc"},
};

// The download options travel in the file but an import keeps the device's own.
const std::vector<Value> kDeviceOnly = {
    {NV_REGISTRY_KEY, u"WebProxy2", u"proxy.example:3128"},
    {NV_REGISTRY_KEY, u"WebUsername2", u"ann"},
    {NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", DWORD{0}},
    {NV_REGISTRY_KEY, u"WebProxySelected", DWORD{2}},
    {NV_REGISTRY_KEY, u"MultiThreadedMaximumThreads", DWORD{3}},
    {NV_REGISTRY_KEY, u"DeviceKeepAlive", DWORD{1}},
    {NV_REGISTRY_KEY, u"DownloadTimeout_ms", DWORD{60000}},
    {CELLULAR, u"BrowserNameIndexCellular", DWORD{2}},
    {OTHER, u"BrowserNameIndexNonCellular", DWORD{3}},
};

// A null file means the device's registry. A failed ASSERT leaves only this function, so the
// calling test goes on and the loss shows later as a value that does not match.
void Put(const Value& v) {
  if (std::holds_alternative<DWORD>(v.value))
    ASSERT_TRUE(WriteSettingDword(nullptr, v.key, v.name, std::get<DWORD>(v.value)));
  else
    ASSERT_TRUE(WriteSettingString(nullptr, v.key, v.name, std::get<const char16_t*>(v.value)));
}

// The stored value as text ("<none>" when missing), and the expected one.
std::string Stored(CSettingsFile* file, const Value& v) {
  // The type of the expected value picks the reader, so the caller needs no knowledge of what is
  // stored.
  if (std::holds_alternative<DWORD>(v.value)) {
    DWORD value = 0;
    return ReadSettingDword(file, v.key, v.name, &value) ? std::to_string(value) : "<none>";
  }
  std::u16string text;
  return ReadSettingString(file, v.key, v.name, &text) ? nvtext::ToUtf8(text) : "<none>";
}

// Must format just as Stored does, since the two texts are compared: 0x1F8307EF becomes
// "528680943" on both sides.
std::string Expected(const Value& v) {
  if (std::holds_alternative<DWORD>(v.value)) return std::to_string(std::get<DWORD>(v.value));
  return nvtext::ToUtf8(std::get<const char16_t*>(v.value));
}

// The key is part of the text because names repeat: UpdateRate, for one, is in both the Cellular
// and the Other key, and the name alone would not say which one failed.
std::string Describe(const Value& v) { return nvtext::ToUtf8(v.key) + " " + nvtext::ToUtf8(v.name); }

// Gives the password in its stored, encoded form. The result of the read is ignored, so a missing
// password and a stored empty one look the same to the caller.
std::u16string StoredPassword() {
  std::u16string text;
  (void)ReadSettingString(nullptr, NV_REGISTRY_KEY, u"WebPassword2", &text);
  return text;
}

// The program sets the location list's hooks at its start; the runner empties the list between
// tests.
class AllOptions : public ::testing::Test {
 protected:
  void SetUp() override { InitSettingsLocationList(); }
};
// Adds nothing to the set-up; it gives the tests about what the program stores over existing
// values a suite name of their own.
class AllOptionsAtExit : public AllOptions {};

// The codes stored under the numbers 1 to 4, joined by spaces. Four are read although the default
// list has three, so that one location too many would show. A missing number is skipped without a
// mark: codes at 1 and 3 only would read like codes at 1 and 2.
std::string ListedCodes() {
  std::string codes;
  for (int n = 1; n <= 4; ++n) {
    std::u16string code;
    if (ReadSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(n).c_str(), &code))
      codes += (codes.empty() ? "" : " ") + nvtext::ToUtf8(code);
  }
  return codes;
}

}  // namespace

// The values go from the registry into the records, from there to the file, back into the records
// and into an emptied registry. They are compared twice, in the file and at the end, so a failure
// tells whether the export or the import lost a value.
TEST_F(AllOptions, ExportAndImportCarryEveryRecord) {
  for (const Value& v : kImported) Put(v);
  for (const Value& v : kDeviceOnly) Put(v);
  const std::u16string key = ProxyPasswordKey();
  // The password is put in encoded, so that there is a real one the export could leak; without it
  // the check of the file below would prove nothing.
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"WebPassword2",
                                 EncodeProxyPassword(u"secret", key.c_str()).get()));

  // SaveAllOptions writes what the records hold in memory, so the values put into the registry
  // have to be loaded first.
  LoadAllOptions(nullptr);
  {
    CSettingsFile file(kExport, CSettingsFile::kWrite);
    SaveAllOptions(&file);
  }
  CSettingsFile exported(kExport, CSettingsFile::kRead);
  for (const Value& v : kImported) EXPECT_EQ(Stored(&exported, v), Expected(v)) << Describe(v);
  for (const Value& v : kDeviceOnly) EXPECT_EQ(Stored(&exported, v), Expected(v)) << Describe(v);
  std::u16string text;
  EXPECT_FALSE(exported.GetString(NV_REGISTRY_KEY, u"WebPassword2", &text))
      << "a password never leaves its device";
  // GPSTimeStamp is in neither table, so the test never put it in; the export must not add it by
  // itself.
  EXPECT_FALSE(exported.GetString(NV_REGISTRY_KEY, u"GPSTimeStamp", &text));

  // Another device: nothing of the product key.
  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, NV_REGISTRY_KEY));
  // Stored before the import and different from the file's "proxy.example:3128", so that an import
  // that took the file's proxy would show.
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"WebProxy2", u"own:8080"));
  // An import is two steps: the load fills the records from the file, and the save with a null
  // file puts them into the registry, which the checks below read.
  LoadAllOptions(&exported);
  SaveAllOptions(nullptr);
  for (const Value& v : kImported) EXPECT_EQ(Stored(nullptr, v), Expected(v)) << Describe(v);
  // These checks pick entries by position: 0 is WebProxy2, 2 is WebProxyAutomaticSelection and 6
  // is DownloadTimeout_ms. Reordering kDeviceOnly would make them test other values.
  EXPECT_EQ(Stored(nullptr, kDeviceOnly[0]), "own:8080") << "the device keeps its own proxies";
  // The file holds 0 for this value and the emptied registry held nothing, so a 1 here cannot have
  // come from the file.
  EXPECT_EQ(Stored(nullptr, kDeviceOnly[2]), "1");
  EXPECT_EQ(Stored(nullptr, kDeviceOnly[6]), "<none>") << "a time-out at its default is not stored";
  EXPECT_EQ(StoredPassword(), u"");
}

TEST_F(AllOptions, AnEmptyProviderIsLeftOutAndRemoved) {
  // An old provider is stored first so that its removal can be seen; with nothing stored, the last
  // check would pass without proving anything.
  ASSERT_TRUE(WriteSettingString(nullptr, CELLULAR, u"OnlyConnectUsingThisProvider", u"Old"));
  LoadAllOptions(nullptr);
  NVUpdateOptions().SetOnlyConnectUsingThisProvider(u"");
  {
    CSettingsFile file(kExport, CSettingsFile::kWrite);
    SaveAllOptions(&file);
  }
  CSettingsFile exported(kExport, CSettingsFile::kRead);
  std::u16string text;
  EXPECT_FALSE(exported.GetString(CELLULAR, u"OnlyConnectUsingThisProvider", &text));
  // The test makes no save to the registry, so the old value must already be gone through the
  // steps above. Leaving it in place would bring "Old" back at the next load.
  EXPECT_FALSE(ReadSettingString(nullptr, CELLULAR, u"OnlyConnectUsingThisProvider", &text));
}

TEST_F(AllOptions, AMissingNotificationWordIsStoredWithItsDefault) {
  // No save follows: the load by itself has to write the default for the missing value.
  LoadAllOptions(nullptr);
  DWORD value = 0;
  ASSERT_TRUE(ReadSettingDword(nullptr, NV_NOTIFICATIONS_KEY, u"Options", &value));
  EXPECT_EQ(value, NV_NOTIFICATION_OPTIONS_DEFAULT);
}

// The program holds the records it loaded; meanwhile other programs store other values. What
// this program then changes is stored value by value (bit by bit in a word of bits) over what is
// stored now: nothing it did not change is put back from its copy.
TEST_F(AllOptionsAtExit, AnotherProgramsChangeIsNotOverwritten) {
  LoadAllOptions(nullptr);
  // Kept as the base for the expected word at the end, so the test does not depend on which other
  // bits are set by default.
  const DWORD loadedType = NVUpdateOptions().m_UpdateType;
  // The bit must be set at first, or clearing it below would change nothing and the test could not
  // see it being put back.
  ASSERT_NE(loadedType & NV_UPDATE_IMAGES_AUTO_OTHER, 0u);
  // Meanwhile the updater stores a GPS fix, the user's proxy changes elsewhere, the item's menu
  // turns its map icons on and follows the GPS position, and the console's menu unticks the
  // images of automatic updates.
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"GPSLatitude", u"10.000000"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"WebProxy3", u"elsewhere:1"));
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"DisplayIconIconsBelow", 1));
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"GPSOptions", GPS_OPTION_AUTOMATIC_LOCATION));
  // Written straight to the registry, so the record in memory still has the images bit set.
  // Storing that whole word later would undo this change.
  ASSERT_TRUE(WriteSettingDword(nullptr, UPDATE, u"UpdateType", loadedType & ~NV_UPDATE_IMAGES_AUTO_OTHER));

  // What this program changes is stored, and only that.
  GPSOptions().SetCommsPort(u"COM7");
  ASSERT_TRUE(GPSOptions().StorePort());
  // The program's copy was loaded before the other program stored its option. Only this bit may be
  // merged into the stored word, so both options are expected together below.
  ASSERT_TRUE(GPSOptions().StoreOptionBits(GPS_OPTION_IN_USE, true));
  DownloadOptions().SetDeviceKeepAlive(true);
  NVUpdateOptions().SetForecastEnabled(false, true, false);
  UnitSettings().SetTemperatureUnits(1);
  g_LanguageIdRecord.Set(0x0407);
  // Set changes the record and Save stores it; after the save the record must no longer count as
  // changed, which the last check looks at.
  g_LanguageIdRecord.Save();

  DWORD value = 0;
  ASSERT_TRUE(ReadSettingDword(nullptr, NV_REGISTRY_KEY, u"DisplayIconIconsBelow", &value));
  EXPECT_EQ(value, 1u);
  std::u16string text;
  ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY, u"GPSLatitude", &text));
  EXPECT_EQ(text, u"10.000000");
  ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY, u"WebProxy3", &text));
  EXPECT_EQ(text, u"elsewhere:1");
  ASSERT_TRUE(ReadSettingDword(nullptr, NV_REGISTRY_KEY, u"GPSOptions", &value));
  EXPECT_EQ(value, (DWORD)(GPS_OPTION_AUTOMATIC_LOCATION | GPS_OPTION_IN_USE));
  ASSERT_TRUE(ReadSettingDword(nullptr, UPDATE, u"UpdateType", &value));
  // Two bits are gone from the loaded word: the images bit the other program cleared and the
  // forecast bit this program cleared. Writing the word from the copy would bring the first one
  // back.
  EXPECT_EQ(value, loadedType & ~(NV_UPDATE_IMAGES_AUTO_OTHER | NV_UPDATE_FORECAST_AUTO_OTHER))
      << std::hex << value;

  ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY, u"GPSCommsPort", &text));
  EXPECT_EQ(text, u"COM7");
  ASSERT_TRUE(ReadSettingDword(nullptr, NV_REGISTRY_KEY, u"DeviceKeepAlive", &value));
  EXPECT_EQ(value, 1u);
  ASSERT_TRUE(ReadSettingDword(nullptr, NV_REGISTRY_KEY, u"TemperatureUnits", &value));
  EXPECT_EQ(value, 1u);
  ASSERT_TRUE(ReadSettingDword(nullptr, NV_REGISTRY_KEY, u"LocaleFilename", &value));
  EXPECT_EQ(value, 0x0407u);
  EXPECT_FALSE(g_LanguageIdRecord.IsChanged());
}

// A word of bits with nothing stored (or UpdateType's 0) stands for its default: a bit changed
// then is changed in the default, not in 0.
TEST_F(AllOptions, ABitChangedInAWordNotStoredStartsFromItsDefault) {
  LoadAllOptions(nullptr);
  // Each round first puts the registry into its starting state, because the setter of the round
  // before has left a full word there.
  for (bool zero : {false, true}) {
    SCOPED_TRACE(zero ? "stored 0" : "not stored");
    if (zero) ASSERT_TRUE(WriteSettingDword(nullptr, UPDATE, u"UpdateType", 0));
    else ASSERT_TRUE(RegClearValue(HKEY_CURRENT_USER, UPDATE, u"UpdateType"));
    NVUpdateOptions().SetImagesEnabled(false, true, false);
    DWORD value = 0;
    ASSERT_TRUE(ReadSettingDword(nullptr, UPDATE, u"UpdateType", &value));
    // Clearing a bit in 0 would leave 0, so the expected word shows that the setter started from
    // the default.
    EXPECT_EQ(value, NV_UPDATE_TYPE_DEFAULT & ~NV_UPDATE_IMAGES_AUTO_OTHER) << std::hex << value;
  }
}

// Every stored change is told to the other programs once it is kept: once for a change of many
// values, not at all for a change that was not kept.
TEST_F(AllOptions, AStoredChangeIsToldOnceAndAFailedOneNot) {
  LoadAllOptions(nullptr);
  // Made after the load, so notices sent while loading are not counted.
  sigtest::Receiver receiver;
  {
    nvreg::ChangeGroup group;
    // If the group were not open, the three setters below would not be stored as one change and
    // the count of notices would mean nothing.
    ASSERT_TRUE(group.IsOpen());
    UnitSettings().SetPressureUnits(2);
    NVUpdateOptions().SetHomeLocationOnly(true, false);
    GPSOptions().ToggleOptionBit(GPS_OPTION_AUTOMATIC_LOCATION);
    ASSERT_EQ(group.Commit(), (LONG)ERROR_SUCCESS);
  }
  // Only the commit fails: the value is written and then not kept, which is the moment at which a
  // notice sent too early would be wrong.
  nvreg::SetStoreFaultPlan([](nvreg::StoreStep step) {
    return step == nvreg::StoreStep::kCommit ? nvreg::StoreFault::kIoError : nvreg::StoreFault::kNone;
  });
  UnitSettings().SetSpeedUnits(3);
  // The plan is taken away before the read and the last setter, which would otherwise fail as
  // well.
  nvreg::SetStoreFaultPlan(nullptr);
  DWORD value = 0;
  // Passes when the value is missing and also when another value is there; only a stored 3 would
  // mean that the failed change was kept.
  EXPECT_FALSE(ReadSettingDword(nullptr, NV_REGISTRY_KEY, u"SpeedUnits", &value) && value == 3);
  // A good change after the failed one shows that notices still arrive, so the missing one is not
  // due to a dead receiver.
  UnitSettings().SetDistanceUnits(2);
  // Posted after every notice: once it arrives, every notice sent before it has too.
  PostMessageW(receiver.Window(), WM_APP, 0, 0);
  ASSERT_TRUE(receiver.WaitFor(WM_APP));
  EXPECT_EQ(receiver.Of(m_NV_Msg_OptionsChanged).size(), 2u)
      << "one for the group, none for the failed change, one for the last";
}

namespace {

// The proxy table as stored: address and user name of entries 2 to 5.
std::string StoredProxyTable() {
  std::string table;
  // Address and user name alternate in a fixed order, with "-" for a missing value, so a half-done
  // store can be seen in the text: "new2:2 olduser2 old3:1 ..." would be a mix.
  for (int n = 2; n <= 5; ++n) {
    for (const char16_t* prefix : {u"WebProxy", u"WebUsername"}) {
      std::u16string text;
      const std::u16string name = prefix + nvtext::FromUtf8(std::to_string(n));
      table += (table.empty() ? "" : " ") +
               (ReadSettingString(nullptr, NV_REGISTRY_KEY, name.c_str(), &text) ? nvtext::ToUtf8(text)
                                                                                  : "-");
    }
  }
  return table;
}

}  // namespace

// The program is stopped at every step of its page's closing store in turn (from that step on the store
// takes nothing more, as for a program that is gone): the proxy table it leaves is the old one
// or the new one, never a mix.
TEST_F(AllOptionsAtExit, AProgramStoppedWhileItClosesLeavesTheProxyTableWhole) {
  for (int n = 2; n <= 5; ++n) {
    const std::u16string number = nvtext::FromUtf8(std::to_string(n));
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, (u"WebProxy" + number).c_str(),
                                   (u"old" + number + u":1").c_str()));
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, (u"WebUsername" + number).c_str(),
                                   (u"olduser" + number).c_str()));
  }
  const std::string before = StoredProxyTable();
  LoadAllOptions(nullptr);
  for (int n = 2; n <= 5; ++n) {
    const std::u16string number = nvtext::FromUtf8(std::to_string(n));
    CProxyEntry& entry = DownloadOptions().m_Proxies[n];
    // Changes only the records in memory. The registry keeps the old table until StoreProxyEntry
    // runs, so each attempt below starts from the same old table and stores the same new one.
    SetOwnedString(&entry.m_Proxy, (u"new" + number + u":2").c_str());
    SetOwnedString(&entry.m_UserName, (u"newuser" + number).c_str());
  }

  std::string after;
  // Each round lets the store get one step further. While the table is still the old one the next
  // round follows; the loop ends at the first round that leaves something else, which is then
  // checked to be the whole new table.
  for (int stopAt = 1; after.empty() || after == before; ++stopAt) {
    // Keeps the test from running forever if the new table never gets stored.
    ASSERT_LT(stopAt, 400) << "the save never ended";
    int steps = 0;
    // The plan holds a reference to steps, which lives for one round only, so it must be removed
    // before the round ends.
    nvreg::SetStoreFaultPlan([&steps, stopAt](nvreg::StoreStep step) {
      if (step != nvreg::StoreStep::kStep && step != nvreg::StoreStep::kCommit) return nvreg::StoreFault::kNone;
      // The comparison is "at least", not "equal", so that the store stays dead once stopped: with
      // stopAt 3, steps 1 and 2 succeed and step 3 and those after it fail. When stopAt is beyond
      // the last step nothing fails and the change is kept.
      return ++steps >= stopAt ? nvreg::StoreFault::kIoError : nvreg::StoreFault::kNone;
    });
    {
      // The connection page's close: the entries it changed, as one change.
      nvreg::ChangeGroup change;
      // The results are ignored because failures are expected here; what counts is the table left
      // in the registry.
      for (int n = 2; n <= 5; ++n) (void)DownloadOptions().StoreProxyEntry(n);
      (void)change.Commit();
    }
    // Removed before the table is read, so that the read itself meets no faults.
    nvreg::SetStoreFaultPlan(nullptr);
    after = StoredProxyTable();
    SCOPED_TRACE("stopped at step " + std::to_string(stopAt));
    if (after != before) {
      EXPECT_EQ(after, "new2:2 newuser2 new3:2 newuser3 new4:2 newuser4 new5:2 newuser5");
    }
  }
}

TEST_F(AllOptions, TheLocationsAndTheHomeLocationTravelWithTheSettings) {
  LoadAllOptions(nullptr);
  ASSERT_EQ(ListedCodes(), "UKXX0085 USNY0996 ASXX0112") << "a device without locations gets the defaults";
  SetHomeCity(2);
  {
    // The lock is held while the location is fetched and changed, and its block ends before the
    // export begins.
    CLocationListLock lock;
    // GetLocation counts from 0, so 1 is the second code, USNY0996; its key is read for the new
    // name below.
    GetLocation(1)->SetCityName(u"Manhattan");
  }
  {
    CSettingsFile file(kExport, CSettingsFile::kWrite);
    SaveAllOptions(&file);
  }

  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, NV_REGISTRY_KEY));
  // Deleting the registry key does not empty the list in memory. Without this call the renamed
  // location could survive there, and the test would pass even if the file had lost it.
  ClearLocationData();
  {
    CSettingsFile exported(kExport, CSettingsFile::kRead);
    LoadAllOptions(&exported);
  }
  // Puts the imported locations into the registry, which ListedCodes and the reads below look at.
  SaveAllOptions(nullptr);
  EXPECT_EQ(ListedCodes(), "UKXX0085 USNY0996 ASXX0112");
  EXPECT_EQ(GetHomeCityIndex(), 2);
  std::u16string text;
  ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY u"\\USNY0996", u"CityName", &text));
  EXPECT_EQ(text, u"Manhattan");
  // Every map with its address, also the built tile of the third location.
  ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY u"\\UKXX0085\\Map3", u"RadarImageURL", &text));
  EXPECT_NE(text.find(u"sst"), std::u16string::npos);
  ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY u"\\ASXX0112\\Map2", u"RadarImageURL", &text));
  EXPECT_FALSE(text.empty());
}

TEST_F(AllOptions, ValuesBeyondWhatThePagesOfferAreBroughtIntoRange) {
  const struct {
    Value stored;
    // A function rather than a value, because the record must be read after the load of its own
    // case; the table is built before any load.
    int (*loaded)();
    // The record's value after the load. Numbers too high go to the top, as 20 threads to 8, and
    // numbers too low to the bottom, as a wait of 1 to 5. The pressure unit 0xFFFFFFFF is -1 as an
    // int and so ends at 0, not at the highest unit.
    int expected;
  } cases[] = {
      {{NV_REGISTRY_KEY, u"TemperatureUnits", DWORD{9}}, [] { return UnitSettings().m_TemperatureUnits; }, 4},
      {{NV_REGISTRY_KEY, u"PressureUnits", DWORD{0xFFFFFFFF}}, [] { return UnitSettings().m_PressureUnits; }, 0},
      {{NV_REGISTRY_KEY, u"DistanceUnits", DWORD{4}}, [] { return UnitSettings().m_DistanceUnits; }, 3},
      {{NV_REGISTRY_KEY, u"ElevationUnits", DWORD{0}}, [] { return UnitSettings().m_ElevationUnits; }, 3},
      {{NV_REGISTRY_KEY, u"SpeedUnits", DWORD{5}}, [] { return UnitSettings().m_SpeedUnits; }, 4},
      {{NV_REGISTRY_KEY, u"TempMaxMinLayout", DWORD{12}}, [] { return BaseOptions().m_TempMaxMinLayout; }, 11},
      {{UPDATE, u"FailedUpdateWaitTime", DWORD{1}}, [] { return NVUpdateOptions().m_FailedUpdateWaitTime; }, 5},
      {{UPDATE, u"FailedUpdateWaitTime", DWORD{90}}, [] { return NVUpdateOptions().m_FailedUpdateWaitTime; }, 60},
      {{NV_REGISTRY_KEY, u"MultiThreadedMaximumThreads", DWORD{20}},
       [] { return DownloadOptions().m_MaximumDownloadThreads; }, 8},
      {{NV_REGISTRY_KEY, u"MultiThreadedMaximumThreads", DWORD{0}},
       [] { return DownloadOptions().m_MaximumDownloadThreads; }, 1},
  };
  for (const auto& c : cases) {
    // Cases for the same value follow each other, such as the wait times 1 and 90; each overwrites
    // the one before and is loaded anew, so both ends of the range are tested.
    Put(c.stored);
    LoadAllOptions(nullptr);
    EXPECT_EQ(c.loaded(), c.expected) << Describe(c.stored) << " " << Expected(c.stored);
  }
}
