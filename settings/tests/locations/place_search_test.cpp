// The place archive as the location editor lists it: the countries in order, a country's places
// by name, and the built archive's places found by name, code and position.
#include <gtest/gtest.h>

#include <algorithm>

#include "settings/locations/PlaceSearch.h"
#include "core/places/PlaceDatabase.h"
#include "core/tests/support/places_testutil.h"

namespace {

// Name and code are joined as "Bonn=GMXX0013", so comparing one vector checks the order, the names
// and the codes together.
std::vector<std::u16string> Names(const std::vector<CPlaceListEntry>& places) {
  std::vector<std::u16string> names;
  for (const CPlaceListEntry& place : places) names.push_back(place.name + u"=" + place.code);
  return names;
}

}  // namespace

TEST(PlaceSearch, CountriesAreSortedAndACountryMatchesOnlyItsOwnEntry) {
  // The entries are deliberately out of order. NIGER is also the beginning of NIGERIA, so a search
  // by prefix could bring in Lagos. In each line the longitude stands before the latitude.
  placetest::InstallArchive({
      {"ZETA.txt", "Zed, ZZXX0001,1.0,2.0,0.00,10,85\r\n"},
      {"NIGERIA.txt", "Lagos, NIXX0001,-3.4,6.45,1.00,41,120\r\n"},
      {"NIGER.txt",
       "Niamey,  NGXX0001,-2.1,13.5,1.00,207,120\r\nno comma "
       "here\r\nAgadez,NGXX0002,-7.9,16.9,1.00,520,120\r\n"
       "Short,AB\r\n"},
      {"ALPHA.txt", "A, AAXX0001,0,0,0,0,0\r\n"},
  });
  // A country's name is its entry's name without the extension.
  const std::vector<std::u16string> countries = ListPlaceCountries();
  EXPECT_EQ(countries, (std::vector<std::u16string>{u"ALPHA", u"NIGER", u"NIGERIA", u"ZETA"}));

  std::vector<CPlaceListEntry> places;
  ASSERT_TRUE(ListCountryPlaces(u"NIGER", &places));
  EXPECT_EQ(Names(places),
            (std::vector<std::u16string>{u"Agadez=NGXX0002", u"Niamey=NGXX0001", u"Short=AB"}))
      << "blanks after the comma are skipped, a line without one is passed over, a short code "
         "taken as it is";
  // The vector still holds the three places of NIGER at this point, so finding it empty afterwards
  // shows that a failed search clears it.
  EXPECT_FALSE(ListCountryPlaces(u"NOWHERE", &places));
  EXPECT_TRUE(places.empty());
  EXPECT_FALSE(ListCountryPlaces(u"", &places)) << "no country is no list of every place";
}

TEST(PlaceSearch, ACountrysPlacesAreListedByNameWhateverTheArchivesOrder) {
  // As the archive holds Germany: by code, not by name; one name twice, one in lower case and
  // one with an accent.
  placetest::InstallArchive({{"GERMANY.txt",
                              "Berlin, GMXX0007,0,0,0,0,0\r\nFrankfurt, GMXX0040,0,0,0,0,0\r\n"
                              "Stuttgart, GMXX0128,0,0,0,0,0\r\nHamburg, GMXX0049,0,0,0,0,0\r\n"
                              "aachen, GMXX0001,0,0,0,0,0\r\n\xC4schach, GMXX0200,0,0,0,0,0\r\n"
                              "Hamburg, GMXX0050,0,0,0,0,0\r\nBonn, GMXX0013,0,0,0,0,0\r\n"}});
  std::vector<CPlaceListEntry> places;
  ASSERT_TRUE(ListCountryPlaces(u"GERMANY", &places));
  EXPECT_EQ(Names(places), (std::vector<std::u16string>{u"aachen=GMXX0001", u"\u00C4schach=GMXX0200",
                                                        u"Berlin=GMXX0007", u"Bonn=GMXX0013",
                                                        u"Frankfurt=GMXX0040", u"Hamburg=GMXX0049",
                                                        u"Hamburg=GMXX0050", u"Stuttgart=GMXX0128"}));
}

// No archive is installed in this case, and it must stay so: a missing archive gives an empty
// country list and a failed search.
TEST(PlaceSearch, WithoutAnArchiveTheListsStayEmpty) {
  std::vector<CPlaceListEntry> places;
  EXPECT_TRUE(ListPlaceCountries().empty());
  EXPECT_FALSE(ListCountryPlaces(u"FRANCE", &places));
}

TEST(PlaceSearch, TheBuiltArchiveFindsPlacesByCountryNameCodeAndPosition) {
  placetest::InstallShippedArchive();
  const std::vector<std::u16string> countries = ListPlaceCountries();
  // A lower bound rather than an exact number lets the archive gain countries without changing
  // this case.
  EXPECT_GT(countries.size(), 200u);
  EXPECT_TRUE(std::is_sorted(countries.begin(), countries.end()));
  EXPECT_NE(std::find(countries.begin(), countries.end(), u"FRANCE"), countries.end());
  // CountryPositions is an entry of the archive like the countries, but it holds their positions
  // and must not be offered as a country.
  EXPECT_EQ(std::find(countries.begin(), countries.end(), u"CountryPositions"), countries.end());

  std::vector<CPlaceListEntry> places;
  ASSERT_TRUE(ListCountryPlaces(u"FRANCE", &places));
  const auto paris = std::find_if(places.begin(), places.end(),
                                  [](const CPlaceListEntry& p) { return p.name == u"Paris"; });
  // This has to stop the case, since the end iterator may not be dereferenced in the next check.
  ASSERT_NE(paris, places.end());
  EXPECT_EQ(paris->code, u"FRXX0001");

  // The lookup by code needs the country as well, because each country's places are in an entry of
  // their own.
  CPlaceMatch byCode;
  ASSERT_TRUE(LookupLocationInDatabase(u"FRANCE", u"FRXX0001", &byCode));
  EXPECT_NEAR(byCode.latitude, 48.8667, 1e-3);
  // East is negative in the archive, so Paris, 2.3333 degrees east of Greenwich, has a longitude
  // below zero.
  EXPECT_NEAR(byCode.longitude, -2.3333, 1e-3);
  EXPECT_EQ(byCode.timeZoneId, 105);

  // The position is about 0.017 degrees off the archive's in both directions, so only a search for
  // the nearest place finds Paris, not one for equal values. The longitude again has the minus
  // sign for east.
  CPlaceMatch byPosition;
  ASSERT_TRUE(FindNearestLocationToPosition(48.85f, -2.35f, &byPosition));
  // The code is turned into a string so that the characters are compared and not two pointers.
  EXPECT_EQ(std::u16string(byPosition.code.GetText()), u"FRXX0001");
}
