// The edits of the stored location list against the real registry: each reads the list as
// stored when it runs, finds its location by code, changes only its own entries, keeps HomeCity
// on the location it named, and a location's values go under its key only while it is listed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationPatch.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/RegKeyReader.h"
#include "core/tests/support/location_testutil.h"
#include "platform/registry/change_group.h"
#include "platform/text/wtext.h"

using namespace loctest;

namespace {

using Codes = std::vector<std::u16string>;

// The list as stored: CityCode1.. with a key holding CityName for each.
void StoreList(const Codes& codes, DWORD home) {
  for (size_t i = 0; i < codes.size(); ++i) {
    AddLocation((int)i + 1, codes[i]);
    PutString(Key(codes[i]), u"CityName", u"Name of " + codes[i]);
  }
  PutDword(NV_REGISTRY_KEY, u"HomeCity", home);
}

DWORD StoredHome() {
  DWORD home = 0xdeadbeef;
  (void)RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", &home);
  return home;
}

DWORD GetDword(const std::u16string& key, LPCWSTR name) {
  DWORD value = 0xdeadbeef;
  (void)RegReadUserDword(nullptr, key.c_str(), name, &value);
  return value;
}

bool KeyExists(const std::u16string& code) {
  return CRegKeyReader::KeyExists(nullptr, Key(code).c_str());
}

// A location object as a program holds it: its code and name, a position, a list index read
// earlier (which the edits must not trust).
void Fill(CWeatherForecast& location, LPCWSTR code, LPCWSTR name, int staleIndex) {
  location.Reset();
  location.SetCityCode(code);
  location.SetCityName(name);
  location.m_Latitude = 64.13548;
  location.m_Index = staleIndex;
}

}  // namespace

// Each edit finds its location by code in the list as stored now; HomeCity follows the home
// location by code; the entries past the list go.
TEST(LocationListEdit, EditsActByCodeOnTheStoredListAndKeepTheHomeLocation) {
  struct Case {
    const char* what;
    Codes before;
    DWORD home;
    std::function<ListEditResult()> edit;
    ListEditResult result;
    Codes after;
    DWORD homeAfter;
  };
  const Case cases[] = {
      {"move down",
       {u"AA", u"BB", u"CC"},
       1,
       [] { return MoveListedLocation(u"BB", false); },
       ListEditResult::kDone,
       {u"AA", u"CC", u"BB"},
       2},
      {"move up past the home location",
       {u"AA", u"BB", u"CC"},
       0,
       [] { return MoveListedLocation(u"bb", true); },
       ListEditResult::kDone,
       {u"BB", u"AA", u"CC"},
       1},
      {"move the first up",
       {u"AA", u"BB"},
       0,
       [] { return MoveListedLocation(u"AA", true); },
       ListEditResult::kDone,
       {u"AA", u"BB"},
       0},
      {"remove before the home location",
       {u"AA", u"BB", u"CC"},
       2,
       [] { return RemoveListedLocation(u"AA", true); },
       ListEditResult::kDone,
       {u"BB", u"CC"},
       1},
      {"remove the home location",
       {u"AA", u"BB", u"CC"},
       1,
       [] { return RemoveListedLocation(u"BB", true); },
       ListEditResult::kDone,
       {u"AA", u"CC"},
       0},
      {"remove a code not listed",
       {u"AA", u"BB"},
       1,
       [] { return RemoveListedLocation(u"ZZ", true); },
       ListEditResult::kGone,
       {u"AA", u"BB"},
       1},
      {"move a code not listed",
       {u"AA", u"BB"},
       1,
       [] { return MoveListedLocation(u"ZZ", false); },
       ListEditResult::kGone,
       {u"AA", u"BB"},
       1},
      {"set home",
       {u"AA", u"BB", u"CC"},
       0,
       [] { return SetListedHome(u"CC"); },
       ListEditResult::kDone,
       {u"AA", u"BB", u"CC"},
       2},
      {"set home to a code not listed",
       {u"AA", u"BB"},
       1,
       [] { return SetListedHome(u"ZZ"); },
       ListEditResult::kGone,
       {u"AA", u"BB"},
       1},
      {"tidy empties, placeholders and duplicates",
       {u"AA", u"", u"<New>", u"aa", u"CC"},
       4,
       [] { return TidyListedCodes(); },
       ListEditResult::kDone,
       {u"AA", u"CC"},
       1},
      {"remove all",
       {u"AA", u"BB"},
       1,
       [] { return RemoveAllListedLocations(); },
       ListEditResult::kDone,
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)RemoveAllListedLocations();
    StoreList(c.before, c.home);
    EXPECT_EQ(c.edit(), c.result);
    EXPECT_EQ(ReadStoredCityCodes(), c.after);
    EXPECT_EQ(StoredHome(), c.homeAfter);
    // Nothing numbered is left past the list to join it again later.
    EXPECT_FALSE(Exists(NV_REGISTRY_KEY, CityCodeValueName((int)c.after.size() + 1).c_str()));
  }
}

// A removal deletes the removed location's key only; the other keys stay whole.
TEST(LocationListEdit, ARemovalDeletesOnlyItsOwnKey) {
  StoreList({u"AA", u"BB"}, 0);
  PutString(Key(u"AA") + u"\\Map0", u"URL", u"http://x/y.gif");
  EXPECT_EQ(RemoveListedLocation(u"AA", true), ListEditResult::kDone);
  EXPECT_FALSE(KeyExists(u"AA"));
  EXPECT_EQ(GetString(Key(u"BB"), u"CityName"), u"Name of BB");
  // Without deleteKey the key stays.
  EXPECT_EQ(RemoveListedLocation(u"BB", false), ListEditResult::kDone);
  EXPECT_TRUE(KeyExists(u"BB"));
}

// An add appends the code and writes the key whole, whatever index the object carried; a code
// listed already is refused and nothing of the object is written.
TEST(LocationListEdit, AnAddAppendsTheLocationWithItsKeyAndRefusesAListedCode) {
  StoreList({u"AA", u"BB"}, 1);
  CWeatherForecast added;
  Fill(added, u"CC", u"Reykjavik", 0);
  EXPECT_EQ(AddListedLocation(&added, false), ListEditResult::kDone);
  EXPECT_EQ(ReadStoredCityCodes(), (Codes{u"AA", u"BB", u"CC"}));
  EXPECT_EQ(added.m_Index, 2);
  EXPECT_EQ(GetString(Key(u"CC"), u"CityName"), u"Reykjavik");
  EXPECT_EQ(GetString(Key(u"CC"), u"Latitude"), u"64.135480");
  EXPECT_EQ(StoredHome(), 1u);

  CWeatherForecast twin;
  Fill(twin, u"aa", u"Overwriter", 5);
  EXPECT_EQ(AddListedLocation(&twin, true), ListEditResult::kListed);
  EXPECT_EQ(GetString(Key(u"AA"), u"CityName"), u"Name of AA");
  EXPECT_EQ(StoredHome(), 1u);

  CWeatherForecast home;
  Fill(home, u"DD", u"Home Town", 0);
  EXPECT_EQ(AddListedLocation(&home, true), ListEditResult::kDone);
  EXPECT_EQ(StoredHome(), 3u);
}

// A change of code writes the new key whole, renames the entry in place and deletes the old key,
// HomeCity staying on it; a new code another location has, or an old code no longer listed,
// changes nothing.
TEST(LocationListEdit, AChangeOfCodeRenamesTheEntryWithItsKey) {
  StoreList({u"AA", u"MYORPH1", u"CC"}, 1);
  CWeatherForecast location;
  Fill(location, u"MYORPH2", u"Orphan", 0);
  EXPECT_EQ(ChangeListedCode(u"MYORPH1", &location), ListEditResult::kDone);
  EXPECT_EQ(ReadStoredCityCodes(), (Codes{u"AA", u"MYORPH2", u"CC"}));
  EXPECT_EQ(StoredHome(), 1u);
  EXPECT_FALSE(KeyExists(u"MYORPH1"));
  EXPECT_EQ(GetString(Key(u"MYORPH2"), u"CityName"), u"Orphan");

  Fill(location, u"CC", u"Taken", 0);
  EXPECT_EQ(ChangeListedCode(u"MYORPH2", &location), ListEditResult::kListed);
  Fill(location, u"MYORPH3", u"Gone", 0);
  EXPECT_EQ(ChangeListedCode(u"MYORPH1", &location), ListEditResult::kGone);
  EXPECT_EQ(ReadStoredCityCodes(), (Codes{u"AA", u"MYORPH2", u"CC"}));
  EXPECT_FALSE(KeyExists(u"MYORPH3"));
  EXPECT_EQ(GetString(Key(u"CC"), u"CityName"), u"Name of CC");

  // A change in case only: the same key, the entry renamed; what another program stored under
  // the key since the caller loaded it stays, and the caller writes only what it changed.
  PutString(Key(u"MYORPH2"), u"CityName", u"Renamed meanwhile");
  PutString(Key(u"MYORPH2"), u"Latitude", u"12.500000");
  Fill(location, u"myorph2", u"Orphan", 0);
  bool written = false;
  EXPECT_EQ(ChangeListedCode(u"MYORPH2", &location, [&] {
              written = true;
              LocationPatch patch;
              patch.country = u"SOMEWHERE";
              return StoreLocationPatch(u"myorph2", patch);
            }),
            ListEditResult::kDone);
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadStoredCityCodes(), (Codes{u"AA", u"myorph2", u"CC"}));
  EXPECT_EQ(GetString(Key(u"MYORPH2"), u"CityName"), u"Renamed meanwhile");
  EXPECT_EQ(GetString(Key(u"MYORPH2"), u"Latitude"), u"12.500000");
  EXPECT_EQ(GetString(Key(u"MYORPH2"), u"CityCountry"), u"SOMEWHERE");
}

// A location's own save writes its key only while its code is listed, and never a list entry,
// whatever index it carries.
TEST(LocationListEdit, ALocationsSaveWritesItsKeyOnlyWhileListedAndNoEntry) {
  StoreList({u"AA", u"BB"}, 0);
  CWeatherForecast listed;
  Fill(listed, u"BB", u"Downloaded", 0);
  LocationPatch renamed;
  renamed.name = u"Downloaded";
  EXPECT_TRUE(listed.StorePatch(renamed));
  EXPECT_EQ(GetString(Key(u"BB"), u"CityName"), u"Downloaded");
  EXPECT_EQ(ReadStoredCityCodes(), (Codes{u"AA", u"BB"}));

  CWeatherForecast removed;
  Fill(removed, u"USNY0996", u"New York", 1);
  EXPECT_FALSE(removed.StorePatch(renamed));
  EXPECT_FALSE(removed.SaveTimezoneAndPosition());
  removed.SaveImageDownloadTimeStamp(false);
  EXPECT_FALSE(KeyExists(u"USNY0996"));
  EXPECT_EQ(ReadStoredCityCodes(), (Codes{u"AA", u"BB"}));
}

// Inside a change group of the caller an edit joins it: abandoned, nothing of it stays.
TEST(LocationListEdit, AnEditInsideAnAbandonedGroupLeavesNothing) {
  StoreList({u"AA", u"BB"}, 1);
  {
    nvreg::ChangeGroup group;
    ASSERT_TRUE(group.IsOpen());
    EXPECT_EQ(RemoveListedLocation(u"AA", true), ListEditResult::kDone);
    EXPECT_EQ(ReadStoredCityCodes(), (Codes{u"BB"}));
  }
  EXPECT_EQ(ReadStoredCityCodes(), (Codes{u"AA", u"BB"}));
  EXPECT_TRUE(KeyExists(u"AA"));
  EXPECT_EQ(StoredHome(), 1u);
}

// A write under a listed location's key that fails keeps nothing of the others it made: the
// change is abandoned, not committed half.
TEST(LocationListEdit, AWriteThatFailsKeepsNothingOfTheWriteWhileListed) {
  StoreList({u"AA", u"BB"}, 0);
  EXPECT_FALSE(WriteWhileListed(u"BB", u"test", [] {
    const bool first = RegWriteUserString(nullptr, Key(u"BB").c_str(), u"CityName", u"Half");
    return first && false;  // a second write refused
  }));
  EXPECT_EQ(GetString(Key(u"BB"), u"CityName"), u"Name of BB");
  // Inside an outer change, the outer one cannot be kept either.
  {
    nvreg::ChangeGroup outer;
    ASSERT_TRUE(outer.IsOpen());
    ASSERT_TRUE(RegWriteUserString(nullptr, Key(u"AA").c_str(), u"CityName", u"Outer"));
    EXPECT_FALSE(WriteWhileListed(u"BB", u"test", [] {
      (void)RegWriteUserString(nullptr, Key(u"BB").c_str(), u"CityName", u"Half");
      return false;
    }));
    EXPECT_NE(outer.Commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(GetString(Key(u"AA"), u"CityName"), u"Name of AA");
  EXPECT_EQ(GetString(Key(u"BB"), u"CityName"), u"Name of BB");
}

// A patch writes the values it names over what is stored now, and no other: a name and an
// automatic update another program stored after this one loaded the location stay; option bits
// are set and cleared one by one over the stored word.
TEST(LocationListEdit, APatchWritesOnlyTheValuesItNames) {
  StoreList({u"AA", u"BB"}, 0);
  CWeatherForecast loaded;
  Fill(loaded, u"BB", u"Name of BB", 1);
  const LocationValues before = LocationValues::Of(loaded);
  // Another program stores its own changes meanwhile.
  PutString(Key(u"BB"), u"CityName", u"Renamed meanwhile");
  PutString(Key(u"BB"), u"AutoUpdate", u"0");
  PutDword(Key(u"BB"), u"Options", 0x500000 | 0x800000);
  // This program finds stations and sets a bit of its own, clearing another.
  CStationRecord station;
  station.SetCode(u"XXS0");
  ASSERT_EQ(loaded.AddICAOStation(station, false), -1);
  loaded.m_Options = (loaded.m_Options | LOCATION_OPTION_TEMPLATE_MAPS_ADDED) &
                     ~(DWORD)LOCATION_OPTION_ALERT_CLASS_1;
  const LocationPatch patch = LocationPatch::Between(before, LocationValues::Of(loaded));
  EXPECT_FALSE(patch.name.has_value());
  EXPECT_FALSE(patch.autoUpdate.has_value());
  ASSERT_TRUE(loaded.StorePatch(patch));
  EXPECT_EQ(GetString(Key(u"BB"), u"CityName"), u"Renamed meanwhile");
  EXPECT_EQ(GetString(Key(u"BB"), u"AutoUpdate"), u"0");
  EXPECT_EQ(GetString(Key(u"BB"), u"ICAOStation").substr(0, 5), u"XXS0:");
  EXPECT_EQ(GetDword(Key(u"BB"), u"ICAOStations"), 1u);
  EXPECT_FALSE(Exists(Key(u"BB"), u"Latitude")) << "the position was not changed";
  EXPECT_EQ(GetDword(Key(u"BB"), u"Options"),
            (DWORD)(0x100000 | 0x800000 | LOCATION_OPTION_TEMPLATE_MAPS_ADDED));
  // Nothing for a code no longer listed; an empty patch writes nothing and succeeds.
  CWeatherForecast gone;
  Fill(gone, u"CC", u"Gone", 2);
  LocationPatch renamed;
  renamed.name = u"Gone";
  EXPECT_FALSE(gone.StorePatch(renamed));
  EXPECT_FALSE(KeyExists(u"CC"));
  EXPECT_TRUE(loaded.StorePatch(LocationPatch()));
}
