// The updater's protocol: every switch word is read back as its own switch (and only as a whole
// first word), the command lines of the argument forms, and the menu commands.
#include <gtest/gtest.h>

#include <string>

#include "core/signalling/UpdaterProtocol.h"
#include "platform/text/wtext.h"

namespace {

// A null text becomes "(none)", so a missing switch word fails a comparison as readable text
// instead of being converted. The tests below pass both sides of a comparison through here, which
// makes failures print as UTF-8.
std::string U8(LPCWSTR text) { return text ? nvtext::ToUtf8(text) : std::string("(none)"); }

// Pairs a switch with its word spelled out by hand, so that a changed word in the protocol fails a
// test instead of being compared with itself.
struct WordCase {
  UpdaterSwitch which;
  LPCWSTR word;
};

// Shared by the word test and the manual download test. Both take each row by its own values, so
// the order of rows doesn't matter, but kOther must stay out because it has no word.
const WordCase kEveryWord[] = {
    {UpdaterSwitch::kAutomaticDownload, u"/automaticdownload"},
    {UpdaterSwitch::kAutomaticActiveSyncDownload, u"/automaticactivesyncdownload"},
    {UpdaterSwitch::kCmDownload, u"/cmdownload"},
    {UpdaterSwitch::kManualDownload, u"/manualdownload"},
    {UpdaterSwitch::kManualDownloadWeather, u"/manualdownloadweather"},
    {UpdaterSwitch::kManualDownloadWeatherCurrentConditions,
     u"/manualdownloadweathercurrentconditions"},
    {UpdaterSwitch::kManualDownloadWeatherForecast, u"/manualdownloadweatherforecast"},
    {UpdaterSwitch::kManualDownloadHistorical, u"/manualdownloadhistorical"},
    {UpdaterSwitch::kManualDownloadMap, u"/manualdownloadmap"},
    {UpdaterSwitch::kClear, u"/clear"},
    {UpdaterSwitch::kClearWeather, u"/clearweather"},
    {UpdaterSwitch::kClearMap, u"/clearmap"},
    {UpdaterSwitch::kClearEarthquakes, u"/clearearthquakes"},
    {UpdaterSwitch::kResetLocation, u"/resetlocation"},
    {UpdaterSwitch::kEarthquakeData, u"/earthquakedata"},
    {UpdaterSwitch::kTimeZoneDls, u"/timezonedls"},
    {UpdaterSwitch::kUpdateSystemTime, u"/updatesystemtime"},
    {UpdaterSwitch::kTestComms, u"/testcomms"},
    {UpdaterSwitch::kCheckVersions, u"/checkversions"},
    {UpdaterSwitch::kTemplateTest, u"/templatetest"},
    {UpdaterSwitch::kInstallIcons, u"/installicons"},
    {UpdaterSwitch::kInstallIconsQuietly, u"/installiconsquietly"},
    {UpdaterSwitch::kRebuildImageIcons, u"/rebuildimageicons"},
    {UpdaterSwitch::kAddLocationFromGpsPosition, u"/addlocationfromgpsposition"},
    {UpdaterSwitch::kAddLocationFromIpAddress, u"/addlocationfromipaddress"},
    {UpdaterSwitch::kAddLocationCloseToCoordinates, u"/addlocationclosettothesecoordinates"},
    {UpdaterSwitch::kConfigureDefaultLocations, u"/configuredefaultlocations"},
    {UpdaterSwitch::kCmNotificationInstall, u"/cmnotificationinstall"},
    {UpdaterSwitch::kCmNotificationUninstall, u"/cmnotificationuninstall"},
    {UpdaterSwitch::kDeleteVgaResources, u"/deletevgaresources"},
};

TEST(UpdaterProtocol, EverySwitchWordIsReadAsItselfAloneOrWithArguments) {
  // Works as long as the switches count up from 0 without gaps and kOther comes last: 30 rows need
  // kOther to be 30. It compares the count only, so a row entered twice could hide a missing one.
  static_assert(sizeof kEveryWord / sizeof kEveryWord[0] == (size_t)UpdaterSwitch::kOther,
                "a switch without a case");
  for (const WordCase& c : kEveryWord) {
    // A string of its own, so that endings can be added. Each temporary built from it below lives
    // until its full expression ends, which keeps the c_str() pointer valid during the call.
    const std::u16string word = c.word;
    SCOPED_TRACE(U8(c.word));
    // From switch to word; the checks after it go from text back to switch, so the two directions
    // have to agree.
    EXPECT_EQ(U8(UpdaterSwitchWord(c.which)), U8(c.word));
    EXPECT_EQ(ReadUpdaterSwitch(c.word), c.which);
    EXPECT_EQ(ReadUpdaterSwitch((word + u" 99").c_str()), c.which);
    // Two blanks before the arguments: the word ends at the first one, however many follow.
    EXPECT_EQ(ReadUpdaterSwitch((word + u"  3 1000").c_str()), c.which);
    // Blanks before the word are skipped and a tab ends it just as a space does.
    EXPECT_EQ(ReadUpdaterSwitch((u"  " + word + u"\t\"\\Storage Card\"").c_str()), c.which);
    // A longer or shorter word is another switch or none, never this one.
    EXPECT_NE(ReadUpdaterSwitch((word + u"x").c_str()), c.which);
    // Drops the last letter, so "/clearmap" is tried as "/clearma". A reader that accepted
    // abbreviations would fail here.
    EXPECT_NE(ReadUpdaterSwitch(word.substr(0, word.size() - 1).c_str()), c.which);
  }
}

TEST(UpdaterProtocol, OnlyTheWholeFirstWordWithItsCaseCounts) {
  const struct {
    // May be null, as in the last row, which must give kOther just as an empty or blank line does.
    LPCWSTR line;
    UpdaterSwitch which;
  } cases[] = {
      // The shorter word that a longer one starts with does not take the longer one's place.
      {u"/manualdownloadmap 2 1000", UpdaterSwitch::kManualDownloadMap},
      {u"/clearearthquakes", UpdaterSwitch::kClearEarthquakes},
      {u"/installiconsquietly \"\\My Icons\"", UpdaterSwitch::kInstallIconsQuietly},
      {u"/manualdownload /checkversions", UpdaterSwitch::kManualDownload},
      {u"/ManualDownload", UpdaterSwitch::kOther},
      {u"/manualdownload3", UpdaterSwitch::kOther},
      {u"now /manualdownload", UpdaterSwitch::kOther},
      {u"manualdownload", UpdaterSwitch::kOther},
      {u"", UpdaterSwitch::kOther},
      {u"   ", UpdaterSwitch::kOther},
      {nullptr, UpdaterSwitch::kOther},
  };
  // U8 keeps the null row printable when its check fails.
  for (const auto& c : cases) EXPECT_EQ(ReadUpdaterSwitch(c.line), c.which) << U8(c.line);
  // A caller that may hold kOther has to check for null before using the word as text.
  EXPECT_EQ(UpdaterSwitchWord(UpdaterSwitch::kOther), nullptr);
}

TEST(UpdaterProtocol, ManualDownloadFormsAreTheSixManualDownloadWords) {
  for (const WordCase& c : kEveryWord) {
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test: "/manualdownloadmap" gives 0 and true, "/cmdownload" gives npos and false.
    const bool manual = std::u16string(c.word).rfind(u"/manualdownload", 0) == 0;
    EXPECT_EQ(IsManualDownloadSwitch(c.which), manual) << U8(c.word);
  }
  // Asked separately because kOther has no row in the table.
  EXPECT_FALSE(IsManualDownloadSwitch(UpdaterSwitch::kOther));
}

TEST(UpdaterProtocol, CommandLinesOfTheArgumentForms) {
  using A = UpdaterArguments;
  const struct {
    UpdaterSwitch which;
    A arguments;
    // The forms without a location must ignore it: 4 is passed in the first three rows and appears
    // in none of their lines. Where it is used it is written as it stands, with two digits for 12
    // and a sign for -1.
    int location;
    LPCWSTR line;
  } cases[] = {
      {UpdaterSwitch::kManualDownload, A::kNone, 4, u"/manualdownload"},
      {UpdaterSwitch::kClearWeather, A::kAllLocations, 4, u"/clearweather 99"},
      {UpdaterSwitch::kManualDownloadMap, A::kAllLocationsMaps, 4, u"/manualdownloadmap 99 99"},
      {UpdaterSwitch::kResetLocation, A::kLocation, 0, u"/resetlocation 0"},
      {UpdaterSwitch::kClearMap, A::kLocationAllMaps, 12, u"/clearmap 12 99"},
      {UpdaterSwitch::kManualDownloadMap, A::kLocationShownMap, 2, u"/manualdownloadmap 2 1000"},
      {UpdaterSwitch::kManualDownload, A::kLocation, -1, u"/manualdownload -1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U8(FormatUpdaterCommandLine(c.which, c.arguments, c.location).c_str()), U8(c.line));
  }
}

// Follows a menu command the way it is used: the id finds an entry, and the entry's switch and
// argument form are then formatted for the chosen location.
TEST(UpdaterProtocol, MenuCommandsStartTheirSwitchWithTheirStage) {
  const struct {
    UINT id;
    LPCWSTR line;  // for location 3
    int stage;
    // False only for 30223 and 30229, the connection test and the version check, which start
    // without ending the helpers first.
    bool stopsHelpers;
  } cases[] = {
      {31401, u"/manualdownload", NV_UPDATING_STAGE_FORECAST, true},
      {31402, u"/manualdownloadmap 99 99", NV_UPDATING_STAGE_IMAGES, true},
      {31403, u"/manualdownloadweather 99", NV_UPDATING_STAGE_FORECAST, true},
      {31404, u"/manualdownloadweathercurrentconditions 99", NV_UPDATING_STAGE_CURRENT, true},
      {31405, u"/manualdownloadweatherforecast 99", NV_UPDATING_STAGE_FORECAST, true},
      {31406, u"/manualdownload 3", NV_UPDATING_STAGE_FORECAST, true},
      {31407, u"/manualdownloadmap 3 99", NV_UPDATING_STAGE_IMAGES, true},
      {31408, u"/manualdownloadweather 3", NV_UPDATING_STAGE_FORECAST, true},
      {31409, u"/manualdownloadweathercurrentconditions 3", NV_UPDATING_STAGE_CURRENT, true},
      {31410, u"/manualdownloadweatherforecast 3", NV_UPDATING_STAGE_FORECAST, true},
      {31411, u"/updatesystemtime", NV_UPDATING_STAGE_CLOCK, true},
      {31412, u"/automaticdownload", NV_UPDATING_STAGE_FORECAST, true},
      {31413, u"/earthquakedata", NV_UPDATING_STAGE_EARTHQUAKES, true},
      {31414, u"/manualdownloadhistorical 99", NV_UPDATING_STAGE_HISTORICAL, true},
      {31415, u"/manualdownloadhistorical 3", NV_UPDATING_STAGE_HISTORICAL, true},
      {31416, u"/timezonedls", NV_UPDATING_STAGE_CLOCK, true},
      {31430, u"/manualdownloadmap 3 1000", NV_UPDATING_STAGE_IMAGES, true},
      {31419, u"/clearearthquakes", NV_UPDATING_STAGE_NONE, true},
      {31421, u"/clear", NV_UPDATING_STAGE_NONE, true},
      {31422, u"/clearmap 99 99", NV_UPDATING_STAGE_NONE, true},
      {31423, u"/clearweather 99", NV_UPDATING_STAGE_NONE, true},
      {31424, u"/clear 3", NV_UPDATING_STAGE_NONE, true},
      {31425, u"/clearmap 3 99", NV_UPDATING_STAGE_NONE, true},
      {31426, u"/clearweather 3", NV_UPDATING_STAGE_NONE, true},
      {31427, u"/resetlocation 3", NV_UPDATING_STAGE_NONE, true},
      {30223, u"/testcomms", NV_UPDATING_STAGE_NONE, false},
      {30229, u"/checkversions", NV_UPDATING_STAGE_NONE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const CUpdaterMenuCommand* command = FindUpdaterMenuCommand(c.id);
    // Must be an ASSERT, since the lines below read through the pointer. It leaves the whole test,
    // so ids after a missing one are not checked in that run.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->id, c.id);
    // Location 3 shows whether the entry has the right argument form: 31407 gives
    // "/manualdownloadmap 3 99", while 31402 drops the 3 and gives "/manualdownloadmap 99 99".
    EXPECT_EQ(U8(FormatUpdaterCommandLine(command->which, command->arguments, 3).c_str()),
              U8(c.line));
    EXPECT_EQ(command->stage, c.stage);
    EXPECT_EQ(command->stopsHelpersFirst, c.stopsHelpers);
    // Only the presence of a name is required; its text is not compared.
    EXPECT_NE(command->name, nullptr);
  }
  // Ids next to the table's start nothing: settings, stop helpers, the automatic-update switches.
  for (UINT id : {30151u, 31417u, 31418u, 31420u, 31428u, 31631u, 0u}) {
    // 31417, 31418, 31420 and 31428 lie in gaps between ids of the table, so a lookup by range
    // instead of by exact id would fail here.
    EXPECT_EQ(FindUpdaterMenuCommand(id), nullptr) << id;
  }
}

}  // namespace

TEST(UpdaterProtocol, TheTemplateTestQuotesItsPartsAndRefusesQuotesInThem) {
  // No window is created, as only the handle's value matters: it ends up as decimal text at the
  // end of the line.
  const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(1234));
  // The quotes hold "\t\a b.cwf" and "A C" together as one argument each in spite of their blanks.
  EXPECT_EQ(FormatUpdaterCommandLine(UpdaterSwitch::kTemplateTest, u"\\t\\a b.cwf", u"A C", window),
            u"/templatetest \"\\t\\a b.cwf\" \"A C\" 1234");
  // Empty parts keep their quotes, so the window stays the third argument; a null window is
  // written as 0.
  EXPECT_EQ(FormatUpdaterCommandLine(UpdaterSwitch::kTemplateTest, u"", u"", nullptr),
            u"/templatetest \"\" \"\" 0");
  // A quote would close its part early and let the rest pass for further arguments.
  EXPECT_EQ(FormatUpdaterCommandLine(UpdaterSwitch::kTemplateTest, u"a\".cwf", u"ABC", window),
            u"");
  // The second part is checked as well, even with balanced quotes: let through, it would read as
  // "AB", 99 and "C". A refusal shows as an empty line, which a caller has to test for before
  // starting anything.
  EXPECT_EQ(
      FormatUpdaterCommandLine(UpdaterSwitch::kTemplateTest, u"a.cwf", u"AB\" 99 \"C", window),
      u"");
  // What the updater's side reads back: the first word is the switch.
  EXPECT_EQ(
      ReadUpdaterSwitch(
          FormatUpdaterCommandLine(UpdaterSwitch::kTemplateTest, u"a.cwf", u"X", window).c_str()),
      UpdaterSwitch::kTemplateTest);
}
