// Stored values read through their record's range: a registry or a settings file that holds a
// size, count, delay or minute count far outside what the pages offer loads the default with one
// log line, so that the readers' arithmetic cannot overflow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/OptionsPatch.h"
#include "core/base/LogSink.h"
#include "core/base/StoredValues.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/settings/BaseOptions.h"
#include "platform/text/wtext.h"

namespace {

// Adjacent literals join at compile time, so NV_REGISTRY_KEY must stay a string literal macro for
// these subkey paths to build.
const WCHAR kUpdate[] = NV_REGISTRY_KEY u"\\Update";
const WCHAR kCellular[] = NV_REGISTRY_KEY u"\\Update\\Cellular";
// The settings file test writes this path and then opens it again for reading, so both steps must
// use the same name.
const WCHAR kFile[] = u"\\hostile.nvs";

// Collects the lines logged while it is installed.
class CLineCollector : public CLogSink {
 public:
  // Collection starts at construction, so the tests create the collector after writing their
  // values and before calling Load. The destructor unregisters it, which keeps the log from
  // calling a sink that has gone out of scope.
  CLineCollector() { SetLogSink(this); }
  ~CLineCollector() override { RemoveLogSink(this); }
  [[nodiscard]] bool IsOn() const override { return true; }
  void AddLine(LPCWSTR text) override { lines.push_back(nvtext::ToUtf8(text)); }
  // The lines that name the value.
  [[nodiscard]] int CountNaming(const std::string& name) const {
    int count = 0;
    // Each comparison adds 0 or 1, so a line that holds the text twice still counts once.
    for (const std::string& line : lines) count += line.find(name) != std::string::npos;
    return count;
  }
  std::vector<std::string> lines;
};

// One bad value: the key and name it is stored under, and the raw 32-bit number. The same rows
// feed the registry test, the settings file test and the log check in ExpectDefaults.
struct Hostile {
  LPCWSTR key;
  LPCWSTR name;
  DWORD stored;
};

// Values that overflowed their readers' arithmetic, and neighbours of the same kind.
const Hostile kHostile[] = {
    {NV_REGISTRY_KEY, u"DownloadedIconSize", 0x7FFFFFFFu},
    {NV_REGISTRY_KEY, u"ThumbnailSize", 0x10000u},
    {kUpdate, u"ExpireCurrentConditions", 0x80000000u},
    {kUpdate, u"ExpireImages", 0xFFFFFFF0u},
    {kUpdate, u"ExpireEarthquakes", 0x7FFFFFFFu},
    {kUpdate, u"FailedUpdateWaitTime", 0x80000000u},
    {kCellular, u"UpdateRate", 0x7FFFFFFFu},
    {kCellular, u"HistoricalUpdateRate", 0xFFFFFFFFu},
};

// Shared by the registry and settings file tests, so both sources must give the same defaults and
// the same log lines. A new row in kHostile is covered by the log loop at once, but its default
// needs its own line here.
void ExpectDefaults(const CBaseOptions& base, const CNVUpdateOptions& update,
                    const CLineCollector& log) {
  EXPECT_EQ(base.m_DownloadedIconSize, 40);
  EXPECT_EQ(base.m_ThumbnailSize, 24);
  EXPECT_EQ(update.GetExpireCurrentConditions(), 240);
  EXPECT_EQ(update.GetExpireImages(), 360);
  EXPECT_EQ(update.GetExpireEarthquakes(), 7);
  EXPECT_EQ(update.GetFailedUpdateWaitTime(), 5);
  // Passing true selects the rates stored under kCellular.
  EXPECT_EQ(update.GetUpdateRateFor(true), 120);
  EXPECT_EQ(update.GetHistoricalUpdateRateFor(true), 86400);
  for (const Hostile& h : kHostile) {
    const std::string name = nvtext::ToUtf8(h.name);
    // The spaces around the name matter: HistoricalUpdateRate ends in UpdateRate, and without the
    // leading space its line would be counted for both, giving 2 instead of 1.
    EXPECT_EQ(log.CountNaming(" " + name + " "), 1) << name;
  }
}

}  // namespace

TEST(StoredRanges, HostileRegistryValuesLoadAsDefaultsWithALogLine) {
  for (const Hostile& h : kHostile)
    ASSERT_TRUE(WriteSettingDword(nullptr, h.key, h.name, h.stored));
  CBaseOptions base;
  CNVUpdateOptions update;
  CLineCollector log;
  ASSERT_TRUE(update.Load(nullptr));
  ASSERT_TRUE(base.Load(nullptr));
  ExpectDefaults(base, update, log);
  // What the readers compute with them stays in range: earthquakes expire in minutes.
  EXPECT_EQ((long long)update.GetExpireEarthquakes() * 1440, 7 * 1440);
}

TEST(StoredRanges, HostileSettingsFileValuesLoadAsDefaultsWithALogLine) {
  {
    // The inner scope destroys the writing object before the same path is opened for reading.
    CSettingsFile file(kFile, CSettingsFile::kWrite);
    for (const Hostile& h : kHostile) ASSERT_TRUE(file.SetDword(h.key, h.name, h.stored));
  }
  CSettingsFile file(kFile, CSettingsFile::kRead);
  // A file without values would also produce the defaults, so this tells a failed write or read
  // apart from values that were turned down.
  ASSERT_TRUE(file.HasValues());
  CBaseOptions base;
  CNVUpdateOptions update;
  CLineCollector log;
  ASSERT_TRUE(update.Load(&file));
  ASSERT_TRUE(base.Load(&file));
  ExpectDefaults(base, update, log);
}

// Large but accepted values, with 0 as an accepted update rate. 5256000 equals 3650 * 1440, the
// longest earthquake span here turned into minutes.
TEST(StoredRanges, ValuesInsideTheirRangesAreKeptWithoutALine) {
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"DownloadedIconSize", 512));
  ASSERT_TRUE(WriteSettingDword(nullptr, kUpdate, u"ExpireCurrentConditions", 5256000));
  ASSERT_TRUE(WriteSettingDword(nullptr, kUpdate, u"ExpireEarthquakes", 3650));
  ASSERT_TRUE(WriteSettingDword(nullptr, kCellular, u"UpdateRate", 0));
  CBaseOptions base;
  CNVUpdateOptions update;
  CLineCollector log;
  ASSERT_TRUE(update.Load(nullptr));
  ASSERT_TRUE(base.Load(nullptr));
  EXPECT_EQ(base.m_DownloadedIconSize, 512);
  EXPECT_EQ(update.GetExpireCurrentConditions(), 5256000);
  EXPECT_EQ(update.GetExpireEarthquakes(), 3650);
  EXPECT_EQ(update.GetUpdateRateFor(true), 0);
  // Searches for the phrase instead of one name, so a range line about any value fails the test.
  // The phrase has to match the wording of the logged line.
  EXPECT_EQ(log.CountNaming("Stored value"), 0);
}

// Each row gives the two stored strings and the numbers expected after loading. They cover a huge
// number, values just past 180 and 90 degrees, and nan, which compares false with both bounds and
// so slips past a plain "below or above" check. The last row lies just inside the limits and must
// come back unchanged.
TEST(StoredRanges, GpsCoordinatesOffTheGlobeTakeTheDefault) {
  struct Case {
    LPCWSTR longitude, latitude;
    double expectedLongitude, expectedLatitude;
  } cases[] = {
      {u"1e300", u"95", 0.0, 0.0},
      {u"-180.5", u"nan", 0.0, 0.0},
      {u"-179.5", u"-89.5", -179.5, -89.5},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"GPSLongitude", c.longitude));
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"GPSLatitude", c.latitude));
    CGPSOptions gps;
    // Starts away from 0.0, so an expected 0.0 shows that Load assigned the default and did not
    // merely leave the field alone.
    gps.m_GPSLongitude = 12.0;
    CLineCollector log;
    gps.Load(nullptr);
    EXPECT_DOUBLE_EQ(gps.m_GPSLongitude, c.expectedLongitude) << nvtext::ToUtf8(c.longitude);
    EXPECT_DOUBLE_EQ(gps.m_GPSLatitude, c.expectedLatitude) << nvtext::ToUtf8(c.latitude);
  }
}

TEST(StoredTable, RangePoliciesAndTheSetterWriteAtOnce) {
  // The initial values differ from the table's defaults of 40, 10000 and true, so a default found
  // after Load must have come from the table.
  struct Record {
    int size = 0;
    DWORD delay = 0;
    bool flag = false;
  };
  using Table = CStoredTable<Record>;
  // The numbers are default, minimum and maximum. kRaise lifts a value below the minimum to it but
  // sends one above the maximum to the default, while kClamp moves either kind to the nearest
  // bound.
  const Table table({
      Table::Int(NV_REGISTRY_KEY, u"TestSize", &Record::size, 40, 16, 512, StoredOutside::kRaise),
      Table::Dword(NV_REGISTRY_KEY, u"TestDelay", &Record::delay, 10000, 1000, 3600000,
                   StoredOutside::kClamp),
      Table::Flag(NV_REGISTRY_KEY, u"TestFlag", &Record::flag, true),
  });
  struct Case {
    DWORD size, delay;
    int expectedSize;
    DWORD expectedDelay;
  } cases[] = {
      {8, 10, 16, 1000},                        // raised and clamped up
      {0xFFFFFFFFu, 0xFFFFFFFFu, 16, 3600000},  // -1 is below; the delay is clamped down
      {513, 5000, 40, 5000},                    // above: the default
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"TestSize", c.size));
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"TestDelay", c.delay));
    // A fresh record for each case keeps results of the previous pass from hiding a field that
    // Load did not set.
    Record record;
    table.Load(&record, nullptr);
    EXPECT_EQ(record.size, c.expectedSize) << c.size;
    EXPECT_EQ(record.delay, c.expectedDelay) << c.delay;
    EXPECT_TRUE(record.flag);  // not stored: the default
  }
  Record record;
  // The member pointer picks the table entry, and with it the key and name to write. No separate
  // save follows, so the read below finds the value only if the setter stored it itself.
  ASSERT_TRUE(StoreOptionValue(table, &record, &Record::flag, false));
  // Starts at 1 so that the expected 0 can only come from the registry read.
  DWORD stored = 1;
  ASSERT_TRUE(ReadSettingDword(nullptr, NV_REGISTRY_KEY, u"TestFlag", &stored));
  EXPECT_EQ(stored, 0u);
  EXPECT_FALSE(record.flag);
}
