// The template page over a stand-in location editor: the values it proposes, the code a
// template's location file gives, the instructions it offers, what it stores, the lines of a
// template test arriving as WM_COPYDATA, and a whole test run by the real updater against a
// local HTTP server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "core/locations/LocationListEdit.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "platform/controls/controls.h"
#include "platform/controls/listview.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"
#include "platform/text/wtext.h"
#include "settings/pages/EmptyPage.h"
#include "settings/pages/LocationEditorLink.h"
#include "settings/pages/templates/TemplateLocationFile.h"
#include "settings/pages/templates/TemplatePage.h"
#include "settings/shell/PageStack.h"
#include "settings/shell/SettingsShell.h"
#include "settings/shell/SettingsShellState.h"

namespace {

namespace fs = std::filesystem;
using nvtest::UiThread;
using T = CTemplatePage;

// The variable itself carries nothing; its initialiser registers the lambda while statics are
// being set up, before main runs the tests. The registration therefore covers the plain TEST cases
// as well as those using the fixture.
const bool kAsSettingsProgram =
    nvtest::SetUpEveryCase([] { SetSignallingProgram(NVProgram_Skytune); });

// Takes the place of the location editor beneath the template page, answering what the page asks
// through ILocationEditorLink. It does not own the location, so the CWeatherForecast must outlive
// the page; the fixture ensures that by destroying the pages in TearDown, while its members still
// exist.
class StandInEditor : public CEmptyPage, public ILocationEditorLink {
 public:
  StandInEditor(CWeatherForecast* location, int kind) : m_Location(location), m_Kind(kind) {}
  CWeatherForecast* GetEditedLocation() override { return m_Location; }
  // The kind is handed back unchecked, which lets a test pass a value outside the known kinds,
  // such as 7.
  int GetSourceBeingConfigured() override { return m_Kind; }
  // Saves the location under the code it already has, so the list entry keeps its code while its
  // values are written. Any result other than kDone makes Apply fail.
  bool Apply() override {
    return ChangeListedCode(m_Location->m_CityCode.GetText(), m_Location) == ListEditResult::kDone;
  }
  CWeatherForecast* m_Location;
  int m_Kind;
};

// The host's path to the directory that the program under test knows as kTemplates. Tests write
// files through this one and expect paths spelled as in the other, so the two must be changed
// together.
fs::path Templates() {
  return fs::path(nvtest::DeviceRoot()) / "fs/program files/quelmor/nimbova/templates";
}
const std::u16string kTemplates = u"\\program files\\quelmor\\nimbova\\templates";

// Creates the missing directories and replaces an earlier file. Binary mode keeps the line ends
// exactly as given, and the temporary stream is closed at the end of the statement, so the text is
// complete on disk before the page reads it.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that does not exist reads as an empty text. A search in a log that was not written
// therefore simply finds nothing, which the check for an unopened web site relies on.
std::string ReadRunFile(const char* name) {
  std::ifstream in(nvtest::DeviceRoot() + "/run/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives a test one listed location and a running settings shell on its own window thread. Work on
// windows goes through ui_.Run, which returns after the lambda has finished; that is why results
// can be passed out through captured references.
class TemplatePages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                          u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
    location_.m_Index = 0;
    location_.SetCityCode(u"UKXX0099");
    location_.SetCityName(u"Hounslow");
    // Listed and named: a location's values are written under its key only while it is listed,
    // and the locations page keeps only named locations.
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"UKXX0099");
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\UKXX0099", u"CityName",
                                  u"Hounslow");
    location_.SetCityCountry(u"United Kingdom");
    location_.m_Latitude = 51.47;
    // Longitude is held positive towards the west, the reverse of what the templates are given:
    // 0.36 here is proposed as longitude=-0.3600.
    location_.m_Longitude = 0.36;
    location_.m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
    CStationRecord station;
    // A string packs a four-letter station code and, where there is more, a second code:
    // "EGWU03672" becomes EGWU and 03672. The first station has no second code on purpose, so a
    // test expecting 03672 also shows that such a station is passed over.
    for (const char16_t* codes : {u"EGLL", u"EGWU03672", u"EGKK03776"}) {
      // One record is reused for the three stations, and SetSecondCode is called only for some of
      // them. Without the reset, a station lacking a second code could take over the one before
      // it.
      station.Reset();
      station.SetCode(std::u16string(codes).substr(0, 4).c_str());
      if (std::u16string(codes).size() > 4) station.SetSecondCode(codes + 4);
      (void)location_.AddICAOStation(station, false);
    }
    ui_.Run([&] {
      ShowWindow(ui_.Main(), SW_HIDE);
      ASSERT_TRUE(InitInstance(nullptr, SW_SHOW));
    });
    main_ = g_SettingsShell.mainWindow;
  }
  void TearDown() override {
    ui_.Run([&] {
      DestroyAllPages();
      DestroyWindow(main_);
    });
  }

  // Builds the stack the page expects: a category, an editor, then the template page above it. A
  // failed ASSERT leaves only the lambda, so the function then returns null and the caller has to
  // check. The shell keeps ownership of the returned page, and the pointer must not be used after
  // Close.
  CTemplatePage* OpenTemplatePage(int kind) {
    CTemplatePage* page = nullptr;
    ui_.Run([&] {
      OpenCategory(main_, 1);
      ASSERT_NE(PushPage(main_, 30400, 30413, 8), nullptr);
      auto editor = std::make_unique<StandInEditor>(&location_, kind);
      editor->m_ParentPage = GetParentPage();
      ASSERT_TRUE(
          editor->Create(main_, u"Stand-in editor", nullptr, nullptr, nullptr, 0, 0, 240, 268));
      g_SettingsShell.currentPage = std::move(editor);
      page = dynamic_cast<CTemplatePage*>(PushPage(main_, 30413, 34010, 11));
    });
    return page;
  }

  bool Close() {
    bool closed = false;
    ui_.Run([&] { closed = PopPage(main_); });
    return closed;
  }

  static int Rows(COptionsPage* page) {
    return (int)SendMessageW(page->GetControl(T::kOutputList), LVM_GETITEMCOUNT, 0, 0);
  }
  // Reads the first column, as the zeroed item leaves iSubItem at 0. Text beyond 1023 characters
  // is cut to fit the buffer with its terminator.
  static std::string Cell(COptionsPage* page, int row) {
    WCHAR text[1024] = {};
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = 1024;
    SendMessageW(page->GetControl(T::kOutputList), LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
    return nvtext::ToUtf8(text);
  }
  static std::string Text(COptionsPage* page, int slot) {
    return nvtext::ToUtf8(page->GetControlText(slot));
  }

  // The result of the read is dropped, so a value that is absent and one stored empty both come
  // back as an empty string.
  std::u16string Stored(LPCWSTR name) {
    std::u16string text;
    (void)ReadSettingString(nullptr, location_.GetRegistryKey(), name, &text);
    return text;
  }

  // The page's list, row by row, once the window thread is idle.
  std::vector<std::string> Lines(CTemplatePage* page) {
    // The count and the cells are read in one visit to the window thread, so a line sent by
    // another program cannot be added between them.
    std::vector<std::string> lines;
    ui_.Run([&] {
      for (int i = 0; i < Rows(page); ++i) lines.push_back(Cell(page, i));
    });
    return lines;
  }

  // Members are destroyed in reverse order, so declaring the location before ui_ keeps it alive
  // until the window thread's object is gone.
  CWeatherForecast location_;
  UiThread ui_;
  HWND main_ = nullptr;
};

}  // namespace

TEST(TemplateLocationFile, KeywordsAndCountrySectionsDecideTheCode) {
  using D = CTemplateLocationFile::Decision;
  // The first deciding line wins: in the first case USE_SYNOP follows use_default_code and is
  // ignored. That case also shows that keywords may be in lower case, and the second that words
  // after a keyword do no harm. In the listed case FR1 is skipped as belonging to France, and the
  // line for "Hounslow West" matches Hounslow by its beginning, giving HW7 without the blank after
  // it.
  const struct {
    const char* text;
    D decision;
    const char* listed;
    bool instructions;
    const char* url;
  } cases[] = {
      {"# codes\nuse_default_code\nUSE_SYNOP\n", D::kDefaultCode, "", false, ""},
      {"USE_SYNOP please\n", D::kSynop, "", false, ""},
      {"USE_DEFAULT_NAME\n", D::kDefaultName, "", false, ""},
      {"USE_COUNTRY_AND_DEFAULT_NAME\n", D::kCountryAndName, "", false, ""},
      // The place's line in its country's section, its code after the last blank.
      {"FRANCE_COUNTRY\nHounslow FR1\nEND_COUNTRY\nUK_COUNTRY United Kingdom\nLondon LDN\nHounslow "
       "West  HW7 \n",
       D::kListed, "HW7", false, ""},
      // The place in another country's section only.
      {"FRANCE_COUNTRY\nHOUNSLOW FR1\nEND_COUNTRY\n", D::kNone, "", false, ""},
      // The section ends at the next country line.
      {"UNITED KINGDOM_COUNTRY\nEND_COUNTRY\nHOUNSLOW X\n", D::kNone, "", false, ""},
      {"DISPLAY_INSTRUCTIONS\nWEBSITE_URL   http://127.0.0.1/find?q=  "
       "\nWEBSITE_APPEND_LOCATION_NAME\n",
       D::kNone, "", true, "http://127.0.0.1/find?q="},
      // Keywords after the deciding line do not count.
      {"USE_DEFAULT_CODE\nDISPLAY_INSTRUCTIONS\n", D::kDefaultCode, "", false, ""},
  };
  // The host's fs directory is the root of the device's file system, so this file is the one Read
  // opens as \t.cwl.
  const fs::path host = fs::path(nvtest::DeviceRoot()) / "fs/t.cwl";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(host, c.text);
    // A new object for each case, so a decision, code or address from the case before cannot make
    // this one pass.
    CTemplateLocationFile file;
    ASSERT_TRUE(file.Read(u"\\t.cwl", u"Hounslow", u"United Kingdom"));
    EXPECT_EQ(file.m_Decision, c.decision);
    EXPECT_EQ(nvtext::ToUtf8(file.m_ListedCode), c.listed);
    EXPECT_EQ(file.m_DisplayInstructions, c.instructions);
    EXPECT_EQ(nvtext::ToUtf8(file.m_WebsiteUrl), c.url);
  }
  // A file that cannot be opened makes Read return false. That differs from a file that is read
  // but decides nothing, for which Read returns true with kNone.
  CTemplateLocationFile missing;
  EXPECT_FALSE(missing.Read(u"\\none.cwl", u"Hounslow", u"United Kingdom"));
}

TEST_F(TemplatePages, ProposesTheStoredValuesOrTheDefaults) {
  const struct {
    int kind;
    const char16_t* file;
    const char16_t* code;
    const char* shownFile;
    const char* shownCode;
  } cases[] = {
      {EDITED_SOURCE_FORECAST, u"\\my\\own.cwf", u"XYZ", "\\my\\own.cwf", "XYZ"},
      // One of the two alone is no template: both take the defaults.
      {EDITED_SOURCE_FORECAST, u"\\my\\own.cwf", u"", "\\templates\\OpenMeteoForecast.cwf",
       "UKXX0099"},
      {EDITED_SOURCE_CURRENT, u"", u"XYZ", "\\templates\\OpenMeteoForecast.cwf", "UKXX0099"},
      // Historical data: the history template and the first station's second code.
      {EDITED_SOURCE_HISTORICAL, u"", u"", "\\templates\\OpenMeteoHistory.cwf", "03672"},
      {7, u"\\my\\own.cwf", u"XYZ", "\\my\\own.cwf",
       "XYZ"},  // an unknown kind is current conditions
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // The six slots are pairs of file and code, one pair per kind: kind 1 uses 0 and 1, kind 2
    // uses 2 and 3, kind 3 uses 4 and 5. A kind outside 1 to 3, such as 7, falls back to the first
    // pair.
    const int index = (c.kind >= 1 && c.kind <= 3 ? c.kind - 1 : 0) * 2;
    // The location is shared by the cases, and closing the page stores what it showed. Without
    // clearing the slots, the defaults proposed in one case would be found as stored values in a
    // later one.
    for (int i = 0; i < 6; ++i) location_.SetCustomTemplate(i, u"");
    location_.SetCustomTemplate(index, c.file);
    location_.SetCustomTemplate(index + 1, c.code);
    CTemplatePage* page = OpenTemplatePage(c.kind);
    ASSERT_NE(page, nullptr);
    ui_.Run([&] {
      const std::string file = Text(page, T::kFileEdit);
      // Only the end of the path is compared for the defaults, because the page shows them with
      // the installation directory in front.
      EXPECT_NE(file.find(c.shownFile), std::string::npos) << file;
      EXPECT_EQ(Text(page, T::kCodeEdit), c.shownCode);
    });
    ASSERT_TRUE(Close());
    ASSERT_TRUE(Close());
  }
}

TEST_F(TemplatePages, ApplyStoresTheKindsTemplateWithTheLocation) {
  CTemplatePage* page = OpenTemplatePage(EDITED_SOURCE_FORECAST);
  ASSERT_NE(page, nullptr);
  ui_.Run([&] {
    // The blanks and the tab around both texts must be gone when they are stored, while the
    // characters inside, such as & and =, stay as typed.
    page->SetControlText(T::kFileEdit, u"  \\templates\\mine.cwf ");
    page->SetControlText(T::kCodeEdit, u" latitude=51.4700&longitude=-0.3600\t");
  });
  ASSERT_TRUE(Close());
  ASSERT_TRUE(Close());  // the editor saves the location
  EXPECT_EQ(Stored(u"CWFFFilename"), u"\\templates\\mine.cwf");
  EXPECT_EQ(Stored(u"CWFFCityCode"), u"latitude=51.4700&longitude=-0.3600");
  EXPECT_EQ(Stored(u"CWFCFilename"), u"") << "only the kind being configured";
}

TEST_F(TemplatePages, AChosenTemplateProposesTheCodeOfItsLocationFile) {
  // A location file that decides nothing for this place replaces the code with <UNDEFINED>, but a
  // template with no location file leaves the typed code alone. With the country and name form,
  // the country keeps its spelling and the name is put in capitals.
  const struct {
    const char* locationFile;  // null: the template has none
    const char* code;
  } cases[] = {
      {"USE_COUNTRY_AND_DEFAULT_NAME\n", "United Kingdom/HOUNSLOW"},
      {"USE_DEFAULT_CODE\n", "UKXX0099"},
      {"USE_SYNOP\n", "03672"},
      {"UK_COUNTRY UNITED KINGDOM\nHOUNSLOW HNS99\n", "HNS99"},
      {"FRANCE_COUNTRY\nHOUNSLOW HNS99\n", "<UNDEFINED>"},
      {nullptr, "typed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locationFile ? c.locationFile : "none");
    // Removes the earlier case's Mine.cwl, which would otherwise still be there for the case that
    // must have none. It also leaves Mine.cwf as the sole template, so its command is 34500.
    fs::remove_all(Templates());
    WriteFile(Templates() / "Mine.cwf", "main {\n}\n");
    if (c.locationFile) WriteFile(Templates() / "Mine.cwl", c.locationFile);
    CTemplatePage* page = OpenTemplatePage(EDITED_SOURCE_FORECAST);
    ASSERT_NE(page, nullptr);
    ui_.Run([&] {
      // A known text in the field lets the last case prove that the code was kept and not merely
      // proposed anew.
      page->SetControlText(T::kCodeEdit, u"typed");
      // Menu commands count up from 34500, so 34501 would be a second template. The refusal is
      // checked before the real choice, while the field still holds the typed text.
      EXPECT_FALSE(page->ChooseTemplate(34501)) << "no second template";
      // The menu's choice arrives as a command to the page window.
      SendMessageW(page->GetWindow(), WM_COMMAND, 34500, 0);
      // The path is expected in lower case although the file was written as Mine.cwf.
      EXPECT_EQ(page->GetControlText(T::kFileEdit), kTemplates + u"\\mine.cwf");
      EXPECT_EQ(Text(page, T::kCodeEdit), c.code);
    });
    ASSERT_TRUE(Close());
    ASSERT_TRUE(Close());
  }
}

TEST_F(TemplatePages, ALocationFileWithInstructionsOffersItsWebSite) {
  WriteFile(Templates() / "Mine.cwf", "main {\n}\n");
  WriteFile(Templates() / "Mine.cwl",
            "DISPLAY_INSTRUCTIONS\nWEBSITE_URL "
            "http://127.0.0.1/codes?city=\nWEBSITE_APPEND_LOCATION_NAME\n");
  // Cancel has to come first: nothing in the loop empties shell.log, so an address opened after OK
  // could still be found when Cancel is checked.
  for (const char* answer : {"IDCANCEL", "IDOK"}) {
    SCOPED_TRACE(answer);
    // The answer must be in place before ChooseTemplate runs, because the message box appears
    // inside that call.
    std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script", std::ios::trunc) << answer << "\n";
    CTemplatePage* page = OpenTemplatePage(EDITED_SOURCE_CURRENT);
    ASSERT_NE(page, nullptr);
    ui_.Run([&] {
      // Taking the template succeeds whichever button is pressed; the answer decides only whether
      // the web site is opened.
      EXPECT_TRUE(page->ChooseTemplate(34500));
      EXPECT_EQ(Text(page, T::kCodeEdit), "<UNDEFINED>");
    });
    EXPECT_NE(ReadRunFile("msgbox.log").find("The template needs a location code"),
              std::string::npos)
        << ReadRunFile("msgbox.log");
    // WEBSITE_APPEND_LOCATION_NAME puts the place's name directly after the address from the file,
    // so "codes?city=" becomes "codes?city=Hounslow".
    const bool opened =
        ReadRunFile("shell.log").find("http://127.0.0.1/codes?city=Hounslow") != std::string::npos;
    EXPECT_EQ(opened, std::string(answer) == "IDOK") << ReadRunFile("shell.log");
    ASSERT_TRUE(Close());
    ASSERT_TRUE(Close());
  }
}

TEST_F(TemplatePages, TestLinesArriveWithinTheirSize) {
  CTemplatePage* page = OpenTemplatePage(EDITED_SOURCE_CURRENT);
  ASSERT_NE(page, nullptr);
  // The size is given in bytes, two to a character: "Parsing file" has 12 characters and a
  // terminator, hence 26. SendMessageW returns only after the page has handled the line, so the
  // structure may live on this stack.
  auto send = [&](ULONG_PTR kind, const char16_t* text, DWORD bytes) {
    COPYDATASTRUCT data{kind, bytes, const_cast<char16_t*>(text)};
    return SendMessageW(page->GetWindow(), WM_COPYDATA, (WPARAM)page->GetWindow(), (LPARAM)&data);
  };
  // Sent from another thread, as the updater's lines come from another program.
  EXPECT_EQ(send(NV_TEMPLATE_TEST_COPYDATA, u"Parsing file", 26), 1);
  // Six bytes hold three characters, so the page must stop at "abc" and not read on to the
  // terminator further along.
  EXPECT_EQ(send(NV_TEMPLATE_TEST_COPYDATA, u"abcdef", 6), 1) << "no terminator within the size";
  // This line and the next carry no text, one with only a terminator and one with no bytes. Both
  // are answered with 1 as handled, yet neither adds a row, as the final list of three shows.
  EXPECT_EQ(send(NV_TEMPLATE_TEST_COPYDATA, u"", 2), 1);
  EXPECT_EQ(send(NV_TEMPLATE_TEST_COPYDATA, u"xyz", 0), 1);
  EXPECT_EQ(send(1323, u"other", 12), 0) << "another kind of data is not the page's";
  ui_.Run([&] {
    // This command carries a bare pointer, which is valid only within this process; text from
    // another program has to come by WM_COPYDATA. The row it adds is number 2, while the selection
    // stays on row 1, "abc".
    SendMessageW(page->GetWindow(), WM_COMMAND, TEMPLATE_PAGE_APPEND_COMMAND, (LPARAM)u"appended");
    EXPECT_EQ(page->GetListSelection(T::kOutputList), 1)
        << "the newest received line stays selected";
  });
  EXPECT_EQ(Lines(page), (std::vector<std::string>{"Parsing file", "abc", "appended"}));
}

TEST_F(TemplatePages, TheTemplateTestRunsInTheUpdaterAndItsLinesArrive) {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nvupdater.exe",
                                        u"\\program files\\quelmor\\nimbova\\nvupdater.exe"));
  const fs::path root = fs::path(peers::TempDir()) / "pages";
  // The name is the test's location code plus .html, which is how the template below forms the
  // address it opens.
  WriteFile(root / "HNS99.html", "<p>Now <span class=\"temp\">21<span></p>");
  peers::Peer server;
  int port = 0;
  // The port is known only once the server has started, so this has to precede writing the
  // template that contains it.
  ASSERT_TRUE(peers::StartHttpServer(&server, &port, root.string()));
  // Followed on the page above: skip_to_text moves past the opening span tag, begin_var marks that
  // spot, skip_to_chars stops at the next "<", and end_var takes what lies between, so tmpr
  // becomes "21".
  WriteFile(Templates() / "Local.cwf",
            "main {\n  open_url(\"http://127.0.0.1:" + std::to_string(port) +
                "/\" + CityCode + \".html\", \"current\");\n"
                "  skip_to_text(\"<span class=\\\"temp\\\">\", true);\n  begin_var;\n  "
                "skip_to_chars(\"<\");\n"
                "  {\n    string tmpr = end_var;\n    string tmprUnits = \"C\";\n    string sky = "
                "\"32\";\n"
                "    add_day;\n  }\n}\n");
  CTemplatePage* page = OpenTemplatePage(EDITED_SOURCE_CURRENT);
  ASSERT_NE(page, nullptr);
  ui_.Run([&] {
    page->SetControlText(T::kFileEdit, (kTemplates + u"\\Local.cwf").c_str());
    page->SetControlText(T::kCodeEdit, u"HNS99");
    // The whole WPARAM is 0 here, so the page can recognise the button only by the window handle
    // in LPARAM.
    SendMessageW(page->GetWindow(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 (LPARAM)page->GetControl(T::kTestButton));
    // File and code are quoted, and the page's window handle follows as a decimal number. It tells
    // the updater which window to send its lines to.
    EXPECT_EQ(page->GetLastTestCommandLine(),
              u"/templatetest \"" + kTemplates + u"\\Local.cwf\" \"HNS99\" " +
                  nvtext::FromUtf8(std::to_string((long)(uintptr_t)page->GetWindow())));
  });
  // The updater's last line ends the run.
  std::vector<std::string> lines;
  // Waits at least ten seconds in total, 400 rounds of 25 ms, before giving up. The loop looks
  // only for the word "Complete" at the start, so a run that ends with errors stops it at once and
  // fails at the comparison below instead of using up the time.
  for (int i = 0; i < 400; ++i) {
    lines = Lines(page);
    if (!lines.empty() && lines.back().rfind("Complete", 0) == 0) break;
    ASSERT_TRUE(ui_.Idle());
    Sleep(25);
  }
  // Has to be fatal, since front and back of an empty vector are undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Parsing file");
  EXPECT_EQ(lines.back(), "Complete - No errors");
  // The number and order of the lines in between are left open; it is enough that one names the
  // fetched page and one shows the value read from it.
  bool fetched = false, read = false;
  for (const std::string& line : lines) {
    fetched = fetched || line.find("/HNS99.html") != std::string::npos;
    read = read || line.find("tmpr = \"21\"") != std::string::npos;
  }
  EXPECT_TRUE(fetched);
  EXPECT_TRUE(read);

  // A second test starts with an empty list; a file that is not there starts nothing.
  ui_.Run([&] {
    page->SetControlText(T::kFileEdit, (kTemplates + u"\\Gone.cwf").c_str());
    page->RunTemplateTest();
    // Zero rows prove two things: the lines of the finished run were cleared, and no new run has
    // added its own.
    EXPECT_EQ(Rows(page), 0);
    // A quote cannot reach the updater's command line.
    page->SetControlText(T::kFileEdit, (kTemplates + u"\\Local.cwf").c_str());
    // Put between quotes, this text would close them early and be split into HNS, 1 and 99. The
    // page answers with a single row of its own.
    page->SetControlText(T::kCodeEdit, u"HNS\" 1 \"99");
    page->RunTemplateTest();
    EXPECT_EQ(Rows(page), 1) << "the page says why";
  });
}

namespace {

// Sets the screen's size and density from a constructor, so that a test class can have it done
// early by naming it as a base.
struct Screen {
  Screen(unsigned width, unsigned height, unsigned dpi) {
    nvtest::SetDeviceDword(u"ScreenWidth", width);
    nvtest::SetDeviceDword(u"ScreenHeight", height);
    nvtest::SetDeviceDword(u"DpiX", dpi);
    nvtest::SetDeviceDword(u"DpiY", dpi);
  }
};
struct QvgaScreen : Screen {
  QvgaScreen() : Screen(240, 320, 96) {}
};
// Twice the width, height and density of the other screen, so the same layout is drawn with
// doubled pixels.
struct VgaScreen : Screen {
  VgaScreen() : Screen(480, 640, 192) {}
};
// Bases are constructed in the order they are listed, so the screen must stand before
// TemplatePages: its values are then set before ui_ is constructed and before SetUp creates the
// windows.
class TemplatePagesQvga : private QvgaScreen, public TemplatePages {};
class TemplatePagesVga : private VgaScreen, public TemplatePages {};

// Fills the output list as a short run would, then checks the list's height and that something was
// painted. The screen height scales both limits, which lets one function serve both sizes.
void CheckDrawn(UiThread& ui, CTemplatePage* page, int screenHeight) {
  ASSERT_NE(page, nullptr);
  for (const char16_t* line : {u"Parsing file", u"Executing file", u"Complete - No errors"}) {
    COPYDATASTRUCT data{NV_TEMPLATE_TEST_COPYDATA,
                        (DWORD)((std::char_traits<char16_t>::length(line) + 1) * 2),
                        const_cast<char16_t*>(line)};
    SendMessageW(page->GetWindow(), WM_COPYDATA, 0, (LPARAM)&data);
  }
  // Lets the window thread finish its painting before the pixels are examined.
  ASSERT_TRUE(ui.Idle());
  ui.Run([&] {
    RECT list{}, window{};
    GetWindowRect(page->GetControl(T::kOutputList), &list);
    GetWindowRect(page->GetWindow(), &window);
    // The list must be taller than 64 pixels on the small screen and 128 on the large one.
    EXPECT_GT(list.bottom - list.top, screenHeight / 5) << "the output list fills the page's foot";
    nvtest::ScreenPixels px;
    // Counts pixels that are not white, ignoring the top byte of the value. The loops stop at the
    // screen's edge in case the window reaches beyond it.
    int drawn = 0;
    for (int y = window.top; y < window.bottom && y < px.Height(); ++y)
      for (int x = window.left; x < window.right && x < px.Width(); ++x)
        drawn += (px.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
    // The limit is 1280 pixels at a height of 320 and 2560 at 640, so a page left blank and white
    // fails.
    EXPECT_GT(drawn, screenHeight * 4);
  });
  ui.SaveScreen(1);
}

}  // namespace

TEST_F(TemplatePagesQvga, Drawn) { CheckDrawn(ui_, OpenTemplatePage(EDITED_SOURCE_FORECAST), 320); }
TEST_F(TemplatePagesVga, Drawn) { CheckDrawn(ui_, OpenTemplatePage(EDITED_SOURCE_FORECAST), 640); }

TEST_F(TemplatePages, TheMenuListsTheInstalledTemplatesAndAChoiceTakesOne) {
  WriteFile(Templates() / "Mine.cwf", "main {\n}\n");
  WriteFile(Templates() / "Mine.cwl", "USE_DEFAULT_CODE\n");
  WriteFile(Templates() / "notes.txt", "not a template\n");
  CTemplatePage* page = OpenTemplatePage(EDITED_SOURCE_FORECAST);
  ASSERT_NE(page, nullptr);
  ui_.Run([&] { page->SetControlText(T::kCodeEdit, u"typed"); });
  // The menu is modal: it is answered with the keys while it is shown.
  std::future<void> shown = ui_.Start([&] { page->ShowTemplateMenu(); });
  // Start returns while ShowTemplateMenu is still waiting inside the menu; with Run the test would
  // be stuck there and could not send the keys. The menu must be up before the first key is sent.
  ASSERT_TRUE(ui_.Idle());
  // Down moves to the first entry and Return takes it.
  ui_.Key(VK_DOWN);
  ui_.Key(VK_RETURN);
  // A menu that did not close on the keys is reported here after ten seconds.
  ASSERT_EQ(shown.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Whatever the choice has queued is handled before the fields are read.
  ASSERT_TRUE(ui_.Idle());
  ui_.Run([&] {
    EXPECT_EQ(page->GetControlText(T::kFileEdit), kTemplates + u"\\mine.cwf");
    EXPECT_EQ(Text(page, T::kCodeEdit), "UKXX0099");
  });
}

// The shipped templates build their addresses from the place's position, and their location
// files say so: the page proposes the position in the form the file gives, both for the default
// template and for one chosen from the menu, and Close stores it. A location without a position
// has none to propose.
TEST_F(TemplatePages, APositionTemplateIsProposedThePositionNotTheCode) {
  // The .cwl file is what makes the difference: with no location file installed, the same default
  // template is proposed with the code UKXX0099.
  for (const char* name : {"OpenMeteoForecast.cwf", "OpenMeteoForecast.cwl"})
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/templates/" + name,
                                          kTemplates + u"\\" + nvtext::FromUtf8(name)));
  CTemplatePage* page = OpenTemplatePage(EDITED_SOURCE_FORECAST);
  ASSERT_NE(page, nullptr);
  ui_.Run([&] { EXPECT_EQ(Text(page, T::kCodeEdit), "latitude=51.4700&longitude=-0.3600"); });
  ASSERT_TRUE(Close());
  ASSERT_TRUE(Close());
  EXPECT_EQ(Stored(u"CWFFCityCode"), u"latitude=51.4700&longitude=-0.3600");

  // The longitude changes sign on its way out, so -151.21 gives 151.2100. Latitude and longitude
  // both exactly zero count as having no position, and the page then shows <UNDEFINED>.
  const struct {
    double latitude, longitudeWest;
    const char* code;
  } cases[] = {{-33.87, -151.21, "latitude=-33.8700&longitude=151.2100"},
               {0.0, 0.0, "<UNDEFINED>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    location_.m_Latitude = c.latitude;
    location_.m_Longitude = c.longitudeWest;
    page = OpenTemplatePage(EDITED_SOURCE_CURRENT);
    ASSERT_NE(page, nullptr);
    ui_.Run([&] {
      EXPECT_TRUE(page->ChooseTemplate(34500));
      EXPECT_EQ(Text(page, T::kCodeEdit), c.code);
    });
    ASSERT_TRUE(Close());
    ASSERT_TRUE(Close());
  }
}

TEST(TemplateLocationFile, APositionIsWrittenInTheFormTheFileGives) {
  const fs::path host = fs::path(nvtest::DeviceRoot()) / "fs/t.cwl";
  // The keyword is accepted in lower case and the rest of its line is the form, in which a
  // placeholder may occur more than once. The = in the comment line must not be mistaken for a
  // form.
  WriteFile(host, "// where=here\nuse_position lat={LATITUDE};lon={LONGITUDE};again={LATITUDE}\n");
  CTemplateLocationFile file;
  // Neither a place nor a country is needed, since a position line does not depend on them.
  ASSERT_TRUE(file.Read(u"\\t.cwl", u"", u""));
  EXPECT_EQ(file.m_Decision, CTemplateLocationFile::Decision::kPosition);
  // Values are written with four decimals, and 21.9123 to the west becomes -21.9123.
  EXPECT_EQ(nvtext::ToUtf8(FormatPositionForTemplate(file.m_PositionForm, 64.1123, 21.9123)),
            "lat=64.1123;lon=-21.9123;again=64.1123");
  // An empty form stands for the usual latitude and longitude pair. Values this small are still a
  // position, unlike exact zeros, and are rounded to 0.0000 without a minus sign.
  EXPECT_EQ(nvtext::ToUtf8(FormatPositionForTemplate(u"", 0.00001, -0.00002)),
            "latitude=0.0000&longitude=0.0000");
  // A latitude beyond 90 degrees is rejected, and the result is empty instead of a partly filled
  // form.
  EXPECT_EQ(FormatPositionForTemplate(u"{LATITUDE}", 91.0, 0.0), u"") << "no position";
}
