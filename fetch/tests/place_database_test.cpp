// The place archive: the nearest place of known positions and places by code in the shipped
// locations.spd, and, in small archives packed for the test, the country order, line forms,
// a line split between two read chunks, a missing archive, read errors and bomb entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/archive/unzip.h"
#include "platform/text/wtext.h"
#include "core/places/PlaceDatabase.h"
#include "fetch/tests/support/download_testutil.h"
#include "core/tests/support/places_testutil.h"

namespace {

std::string Utf8(const SharedString& text) { return nvtext::ToUtf8(text.GetText()); }

TEST(PlaceDatabase, NearestPlaceOfKnownPositions) {
  placetest::InstallShippedArchive();
  struct Case {
    float latitude, longitude;  // West-positive
    const char16_t* name;
    const char16_t* code;
    const char16_t* country;
    int zone;
  };
  const Case cases[] = {
      {51.51f, 0.11f, u"London", u"UKXX0085", u"UNITED KINGDOM", 85},
      {48.877f, -2.343f, u"Paris", u"FRXX0001", u"FRANCE", 105},
      {52.532f, -13.412f, u"Berlin", u"GMXX0001", u"GERMANY", 110},
      {40.410f, 3.673f, u"Madrid", u"SPXX0002", u"SPAIN", 95},
      {41.906f, -12.493f, u"Rome", u"ITXX0002", u"ITALY", 95},
      {55.762f, -37.625f, u"Moscow", u"RSXX0001", u"RUSSIA", 145},
      {30.060f, -31.260f, u"Cairo", u"EGXX0001", u"EGYPT", 120},
      {6.453f, -3.401f, u"Lagos", u"NIXX0001", u"NIGERIA", 113},
      {-1.273f, -36.827f, u"Nairobi", u"KEXX0001", u"KENYA", 155},
      {-26.160f, -28.040f, u"Johannesburg", u"SFXX0002", u"SOUTH AFRICA", 140},
      {19.027f, -72.867f, u"Mumbai", u"INXX0001", u"INDIA", 190},
      {39.939f, -116.398f, u"Beijing", u"CHXX0002", u"CHINA", 210},
      {35.695f, -139.761f, u"Tokyo", u"JAXX0001", u"JAPAN", 235},
      {37.576f, -127.010f, u"Seoul", u"KSXX0001", u"SOUTH KOREA", 230},
      {13.760f, -100.527f, u"Bangkok", u"THXX0001", u"THAILAND", 205},
      {-33.910f, -151.195f, u"Sydney", u"ASXX0112", u"AUSTRALIA", 255},
      {-31.945f, -115.850f, u"Perth", u"ASXX0003", u"AUSTRALIA", 225},
      {-36.840f, -174.775f, u"Auckland", u"NZXX0001", u"NEW ZEALAND", 290},
      {21.317f, 157.848f, u"Honolulu", u"USHI0001", u"UNITED STATES", 2},
      {61.230f, 149.890f, u"Anchorage", u"USAK0001", u"UNITED STATES", 3},
      {41.840f, 87.740f, u"Chicago", u"USIL0001", u"UNITED STATES", 20},
      {40.760f, 73.970f, u"New York", u"USNY0996", u"UNITED STATES", 35},
      {19.452f, 99.121f, u"Mexico City", u"MXXX0001", u"MEXICO", 30},
      {4.606f, 74.073f, u"Bogota", u"COXX0001", u"COLOMBIA", 45},
      {-12.038f, 77.040f, u"Lima", u"PEXX0001", u"PERU", 45},
      {-23.549f, 46.615f, u"Sao Paulo", u"BRXX0001", u"BRAZIL", 65},
      {35.682f, -51.434f, u"Tehran", u"IRXX0001", u"IRAN", 160},
  };
  for (const Case& c : cases) {
    CPlaceMatch match;
    ASSERT_TRUE(FindNearestLocationToPosition(c.latitude, c.longitude, &match))
        << nvtext::ToUtf8(c.name);
    EXPECT_EQ(Utf8(match.name), nvtext::ToUtf8(c.name));
    EXPECT_EQ(Utf8(match.code), nvtext::ToUtf8(c.code));
    EXPECT_EQ(Utf8(match.country), nvtext::ToUtf8(c.country));
    EXPECT_EQ(match.timeZoneId, c.zone) << nvtext::ToUtf8(c.name);
    EXPECT_LT(match.distance, 5.0f) << nvtext::ToUtf8(c.name);
    EXPECT_EQ(match.elevation, -1000);
  }
}

TEST(PlaceDatabase, OpenSeaFarFromEveryPlaceHasNoNearestPlace) {
  placetest::InstallShippedArchive();
  CPlaceMatch match;
  match.timeZoneId = -7;
  EXPECT_FALSE(FindNearestLocationToPosition(0.0f, 140.0f, &match));
  EXPECT_EQ(match.timeZoneId, -7);
  EXPECT_TRUE(match.code.IsEmpty());
}

// An entry without a position of its own sits at 0,0 in the lists: it is no place near the
// Gulf of Guinea, and a country position there draws no search to its country.
TEST(PlaceDatabase, EntriesAtZeroZeroAreLeftOutOfSearchesByPosition) {
  placetest::InstallArchive({
      {"CountryPositions.txt",
       "FARLAND,FL,0,0.0000,0.0000,0,0,0\r\n"
       "FARLAND,FL,0,-140.0000,60.0000,0,0,0\r\n"
       "NEARLAND,NL,0,-2.0000,2.0000,0,0,0\r\n"},
      {"FARLAND.txt",
       "Nowhere, FLXX0001,0.0000,0.0000,0.00,-1000,-1\r\n"
       "Faraway, FLXX0002,-140.0000,60.0000,10.00,-1000,270\r\n"},
      {"NEARLAND.txt", "Nearby, NLXX0001,-2.0000,2.0000,0.00,-1000,85\r\n"},
  });
  for (float position : {0.0f, 1.0f}) {
    CPlaceMatch match;
    ASSERT_TRUE(FindNearestLocationToPosition(position, -position, &match)) << position;
    EXPECT_EQ(Utf8(match.code), "NLXX0001");
  }
  std::vector<SharedString> countries;
  ASSERT_TRUE(FindCountriesNearPosition(0.0f, 0.0f, &countries, 2));
  EXPECT_EQ(Utf8(countries[0]), "NEARLAND");
  EXPECT_EQ(Utf8(countries[1]), "FARLAND");  // by its real position, far away
  // Looked up by its code, the entry is still there.
  CPlaceMatch byCode;
  EXPECT_TRUE(LookupLocationInDatabase(u"", u"FLXX0001", &byCode));
}

// The shipped lists: no place and no country position at 0,0, and every place with a time zone.
TEST(PlaceDatabase, ShippedListsHavePositionsAndTimeZones) {
  placetest::InstallShippedArchive();
  // Near 0,0 lies the sea: the nearest place is a real one, hundreds of kilometres off.
  CPlaceMatch match;
  if (FindNearestLocationToPosition(0.0f, 0.0f, &match)) {
    EXPECT_GT(match.distance, 100.0f) << Utf8(match.name);
    EXPECT_NE(Utf8(match.name), "Oymyakon");
  }
  ASSERT_TRUE(LookupLocationInDatabase(u"RUSSIA", u"RSXX0519", &match));
  EXPECT_EQ(Utf8(match.name), "Oymyakon");
  EXPECT_NEAR(match.latitude, 63.46f, 0.01f);
  EXPECT_NEAR(match.longitude, -142.79f, 0.01f);
  EXPECT_GE(match.timeZoneId, 0);
  ASSERT_TRUE(FindNearestLocationToPosition(63.4f, -142.7f, &match));
  EXPECT_EQ(Utf8(match.code), "RSXX0519");

  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(NV_SOURCE_DIR) + "/data/places/entries")) {
    std::ifstream in(entry.path());
    std::string line;
    const bool countries = entry.path().filename() == "CountryPositions.txt";
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      EXPECT_EQ(line.find(",0.0000,0.0000,"), std::string::npos) << entry.path() << ": " << line;
      if (!countries) {
        EXPECT_NE(line.substr(line.rfind(',')), ",-1") << entry.path() << ": " << line;
      }
    }
  }
}

TEST(PlaceDatabase, PlacesByCodeWithoutRegardToCase) {
  placetest::InstallShippedArchive();
  struct Case {
    const char16_t* country;
    const char16_t* code;
    const char* name;
    float latitude, longitude;
    int zone;
  };
  const Case cases[] = {
      {u"", u"UKXX0085", "London", 51.5f, 0.1167f, 85},
      {u"United Kingdom", u"ukxx0085", "London", 51.5f, 0.1167f, 85},
      {u"", u"USNY0996", "New York", 40.75f, 73.98f, 35},
      {u"", u"asxx0112", "Sydney", -33.92f, -151.1852f, 255},
  };
  for (const Case& c : cases) {
    CPlaceMatch match;
    ASSERT_TRUE(LookupLocationInDatabase(c.country, c.code, &match)) << c.name;
    EXPECT_EQ(Utf8(match.name), c.name);
    EXPECT_NEAR(match.latitude, c.latitude, 0.001);
    EXPECT_NEAR(match.longitude, c.longitude, 0.001);
    EXPECT_EQ(match.timeZoneId, c.zone);
  }
  // No match is a failure, never a place at 0,0; the outputs stay as they were.
  CPlaceMatch none;
  EXPECT_FALSE(LookupLocationInDatabase(u"", u"ZZXX9999", &none));
  EXPECT_FALSE(LookupLocationInDatabase(u"France", u"UKXX0085", &none));
  EXPECT_FALSE(LookupLocationInDatabase(u"", u"London", &none));
  EXPECT_EQ(none.timeZoneId, -1);
}

// A country file of the given number of places, named PLACE<n>, coded BGLD<n>, on one latitude.
std::string BigCountry(int places) {
  std::string text;
  for (int i = 0; i < places; ++i) {
    char line[128];
    snprintf(line, sizeof(line), "Place%05d,   BG%06d,%.4f,10.0000,1.00,%d,%d\r\n", i, i,
             -(i * 0.001), i, i % 2 ? 110 : 105);
    text += line;
  }
  return text;
}

TEST(PlaceDatabase, LineFormsChunkSplitsAndCountryOrder) {
  const std::string big = BigCountry(3000);  // well past one 40960-byte chunk
  ASSERT_GT(big.size(), 2u * 40960u);
  placetest::InstallArchive({
      {"CountryPositions.txt",
       "BIGLAND,BG,0,-1.0000,10.0000,0,0,0\r\n"
       "HALFLINE,HL,0,-1.0000\r\n"  // a longitude only: passed over
       "TWINA,TA,0,-50.0000,10.0000,0,0,0\r\n"
       "TWINB,TB,0,-50.0000,10.0000,0,0,0\r\n"},
      {"BIGLAND.txt", big},
      {"HALFLINE.txt", "Half, HLXX0001,-1.0000,10.0000,1.00,0,105\r\n"},
      {"TWINA.txt", "Twin A, TAXX0001,-50.0000,10.0000,1.00,0,105\r\n"},
      {"TWINB.txt", "Twin B, TBXX0001,-50.0000,10.0000,1.00,0,105"},  // no line end
  });
  std::vector<SharedString> countries;
  ASSERT_TRUE(FindCountriesNearPosition(10.0f, -50.0f, &countries, 8));
  ASSERT_EQ(countries.size(), 8u);
  EXPECT_EQ(Utf8(countries[0]), "TWINA");
  EXPECT_EQ(Utf8(countries[1]), "TWINB");
  EXPECT_EQ(Utf8(countries[2]), "BIGLAND");
  EXPECT_TRUE(countries[3].IsEmpty());

  // Every line of the big country reads, also those split between two chunks.
  for (int i : {0, 1234, 1500, 2999}) {
    char code[16];
    snprintf(code, sizeof(code), "BG%06d", i);
    CPlaceMatch match;
    ASSERT_TRUE(LookupLocationInDatabase(u"bigland", nvtext::FromUtf8(code).c_str(), &match))
        << code;
    EXPECT_NEAR(match.longitude, -(static_cast<float>(i) * 0.001f), 0.0005);
    EXPECT_EQ(match.elevation, i);
    EXPECT_EQ(match.timeZoneId, i % 2 ? 110 : 105);
    EXPECT_EQ(Utf8(match.country), "BIGLAND");
  }
  CPlaceMatch last;
  ASSERT_TRUE(LookupLocationInDatabase(u"", u"TBXX0001", &last));
  EXPECT_EQ(Utf8(last.name), "Twin B");

  // The nearest place's own time zone, not that of the entry's last line.
  CPlaceMatch nearest;
  ASSERT_TRUE(FindNearestLocationToPosition(10.0f, -2.9995f, &nearest));
  EXPECT_EQ(Utf8(nearest.code), "BG002999");
  ASSERT_TRUE(FindNearestLocationToPosition(10.0f, -1.2f, &nearest));
  EXPECT_EQ(Utf8(nearest.code), "BG001200");
  EXPECT_EQ(nearest.timeZoneId, 105);
}

// A run names the nearest place of every quake of a feed: the archive is decrypted for the first
// question only, and read again when it is replaced or when another device's is asked about.
TEST(PlaceDatabase, PositionSearchesReadTheArchiveOnceUntilItChanges) {
  const std::string countries = "ONE,ON,0,-1.0000,10.0000,0,0,0\r\nTWO,TW,0,-60.0000,40.0000,0,0,0\r\n";
  placetest::InstallArchive({{"CountryPositions.txt", countries},
                             {"ONE.txt", "One, ONXX0001,-1.0000,10.0000,1.00,0,105\r\n"},
                             {"TWO.txt", "Two, TWXX0001,-60.0000,40.0000,1.00,0,105\r\n"}});
  CPlaceMatch match;
  ASSERT_TRUE(FindNearestLocationToPosition(10.2f, -1.1f, &match));
  EXPECT_EQ(Utf8(match.code), "ONXX0001");

  static int reads = 0;
  reads = 0;
  nvzip::SetReadHookForTesting([](nvzip::unzFile, void*, unsigned, bool) {
    ++reads;
    return nvzip::kReadNormally;
  });
  for (int i = 0; i < 50; ++i) {
    const bool one = i % 2 == 0;
    ASSERT_TRUE(FindNearestLocationToPosition(one ? 10.0f : 40.3f, one ? -1.0f : -60.2f, &match));
    EXPECT_EQ(Utf8(match.code), one ? "ONXX0001" : "TWXX0001");
  }
  std::vector<SharedString> near;
  ASSERT_TRUE(FindCountriesNearPosition(40.0f, -60.0f, &near, 2));
  EXPECT_EQ(Utf8(near[0]), "TWO");
  ASSERT_TRUE(FindNearestCityInCountry(u"one", 10.0f, -1.0f, &match));
  EXPECT_EQ(reads, 0) << "the archive was read again for a question about a position";
  nvzip::SetReadHookForTesting(nullptr);

  // Replaced: the next question finds the new places.
  placetest::InstallArchive({{"CountryPositions.txt", countries},
                             {"ONE.txt", "Newone, ONXX0002,-1.0100,10.0000,1.00,0,105\r\n"},
                             {"TWO.txt", "Two, TWXX0001,-60.0000,40.0000,1.00,0,105\r\n"}});
  ASSERT_TRUE(FindNearestLocationToPosition(10.0f, -1.0f, &match));
  EXPECT_EQ(Utf8(match.code), "ONXX0002");
  EXPECT_EQ(Utf8(match.name), "Newone");
  // Gone: nothing is answered from what was read before.
  std::filesystem::remove(placetest::DataFolder() + "/locations.spd");
  EXPECT_FALSE(FindNearestLocationToPosition(10.0f, -1.0f, &match));
}

TEST(PlaceDatabase, MissingArchiveIsLoggedAndFails) {
  dltest::EnableDebugLog();
  DataPaths().Load();
  CPlaceMatch match;
  match.timeZoneId = 42;
  EXPECT_FALSE(LookupLocationInDatabase(u"", u"UKXX0085", &match));
  EXPECT_FALSE(FindNearestLocationToPosition(51.5f, 0.1f, &match));
  EXPECT_EQ(match.timeZoneId, 42);
  EXPECT_TRUE(dltest::WaitForLog("Missing data file ")) << dltest::ReadLog();
}

TEST(PlaceDatabase, WrongPasswordSettingAndReadErrorsFindNothing) {
  placetest::InstallArchive({{"CountryPositions.txt", "ONE,ON,0,-1.0000,10.0000,0,0,0\r\n"},
                             {"ONE.txt", "One, ONXX0001,-1.0000,10.0000,1.00,0,105\r\n"}});
  CPlaceMatch match;
  ASSERT_TRUE(LookupLocationInDatabase(u"", u"ONXX0001", &match));

  // Reads that fail with the password are tried once more without it, which an encrypted
  // entry refuses: nothing is found, nothing crashes.
  static int withPassword = 0;
  withPassword = 0;
  nvzip::SetReadHookForTesting([](nvzip::unzFile, void*, unsigned, bool password) {
    if (!password) return nvzip::kReadNormally;
    ++withPassword;
    return nvzip::UNZ_CRCERROR;
  });
  EXPECT_FALSE(LookupLocationInDatabase(u"", u"ONXX0001", &match));
  EXPECT_EQ(withPassword, 1);
  nvzip::SetReadHookForTesting(nullptr);

  ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, u"PlaceArchivePassword", u"wrong"));
  EXPECT_FALSE(LookupLocationInDatabase(u"", u"ONXX0001", &match));
  placetest::InstallArchive({{"CountryPositions.txt", "ONE,ON,0,-1.0000,10.0000,0,0,0\r\n"},
                             {"ONE.txt", "One, ONXX0002,-1.0000,10.0000,1.00,0,105\r\n"}},
                            "wrong");
  EXPECT_TRUE(LookupLocationInDatabase(u"", u"ONXX0002", &match));
}

// Rewrites the uncompressed size the archive gives the named entry, in its local header and in
// the central directory, as a bomb would.
void ClaimSize(const std::string& archive, const std::string& entry, uint32_t size) {
  std::string bytes;
  {
    std::ifstream in(archive, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const char claim[4] = {static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                         static_cast<char>((size >> 16) & 0xFF), static_cast<char>(size >> 24)};
  int patched = 0;
  for (const auto& [signature, nameAt, sizeAt] :
       {std::tuple<std::string, size_t, size_t>{std::string("PK\x03\x04", 4), 30, 22},
        std::tuple<std::string, size_t, size_t>{std::string("PK\x01\x02", 4), 46, 24}}) {
    for (size_t at = bytes.find(signature); at != std::string::npos;
         at = bytes.find(signature, at + 4)) {
      if (bytes.compare(at + nameAt, entry.size(), entry) != 0) continue;
      bytes.replace(at + sizeAt, 4, claim, 4);
      ++patched;
    }
  }
  ASSERT_EQ(patched, 2);
  std::ofstream out(archive, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(PlaceDatabase, BombEntriesAreNotReadPastTheirLimit) {
  dltest::EnableDebugLog();
  struct Case {
    const char* what;
    uint32_t claimed;
    const char* log;  // the line that tells why, or none
  } cases[] = {
      // A header that claims 2.9 GB is refused before anything is read.
      {"an outsized claim", 2900000000u, "Place archive entry ONE.txt of 2900000000 bytes refused"},
      // Eight megabytes that claim a kilobyte: reading stops at the claim.
      {"a small claim of a big entry", 1024u, nullptr},
  };
  // The place on the first line, eight megabytes of blank lines after it (a few kilobytes packed).
  const std::string bomb =
      "One, ONXX0001,-1.0000,10.0000,1.00,0,105\r\n" + std::string(8 << 20, '\n');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    placetest::InstallArchive(
        {{"CountryPositions.txt", "ONE,ON,0,-1.0000,10.0000,0,0,0\r\n"}, {"ONE.txt", bomb}});
    ClaimSize(placetest::DataFolder() + "/locations.spd", "ONE.txt", c.claimed);
    static int reads = 0;
    reads = 0;
    nvzip::SetReadHookForTesting([](nvzip::unzFile, void*, unsigned, bool) {
      ++reads;
      return nvzip::kReadNormally;
    });
    CPlaceMatch match;
    EXPECT_FALSE(LookupLocationInDatabase(u"", u"ONXX0001", &match));
    nvzip::SetReadHookForTesting(nullptr);
    // The whole entry would take two hundred reads of a chunk.
    EXPECT_LE(reads, 4);
    if (c.log) {
      EXPECT_TRUE(dltest::WaitForLog(c.log)) << dltest::ReadLog();
    }
  }
}

// The read system calls this process has made so far (Linux's count of them).
long ReadCalls() {
  std::ifstream in("/proc/self/io");
  std::string name;
  long count = 0;
  while (in >> name >> count)
    if (name == "syscr:") return count;
  return -1;
}

// A directory entry whose extra field claims to run far past the file's end (found by the
// archive fuzz target): minizip walks such a field four bytes at a time, and each of those reads
// past the end was a seek and a read of the file, some hundred thousand system calls for one
// question. The archive's size now answers them.
TEST(PlaceDatabase, AnExtraFieldPastTheEndCostsNoReadsOfTheFile) {
  struct Case {
    const char* what;
    uint16_t extra;
  } cases[] = {{"a field that fits the file", 0}, {"a field far past the end", 0xFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    placetest::InstallArchive({{"CountryPositions.txt", "ONE,ON,0,-1.0000,10.0000,0,0,0\r\n"},
                               {"ONE.txt", "One, ONXX0001,-1.0000,10.0000,1.00,0,105\r\n"}});
    const std::string archive = placetest::DataFolder() + "/locations.spd";
    std::string bytes;
    {
      std::ifstream in(archive, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The central directory's entry of ONE.txt; its extra field's length is at offset 30.
    const std::string signature("PK\x01\x02", 4);
    size_t at = bytes.find(signature);
    while (at != std::string::npos && bytes.compare(at + 46, 7, "ONE.txt") != 0)
      at = bytes.find(signature, at + 4);
    ASSERT_NE(at, std::string::npos);
    if (c.extra) {
      bytes[at + 30] = static_cast<char>(c.extra & 0xFF);
      bytes[at + 31] = static_cast<char>(c.extra >> 8);
      std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    }
    const long before = ReadCalls();
    ASSERT_GE(before, 0);
    CPlaceMatch match;
    (void)LookupLocationInDatabase(u"", u"ONXX0001", &match);
    EXPECT_LT(ReadCalls() - before, 2000);
  }
}

}  // namespace
