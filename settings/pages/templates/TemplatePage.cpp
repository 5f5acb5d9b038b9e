/*
 * Edits a pair of texts, a template file and a location code, that the location keeps for one of
 * its data sources. InitFromParent has to run before CreateTabControls, since it finds the
 * location and the source; the controls then start with the stored pair or with proposals, and
 * Apply writes them back. A choice from the template menu returns as a command through
 * PreFilterCommand, after which the template's location file may propose another code. A test
 * hands the fields' present text to the updater, whose output arrives later, line by line, in
 * OnCopyData.
 */
#include "settings/pages/templates/TemplatePage.h"

#include <algorithm>

#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/MenuHelpers.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/text/TextBasics.h"
#include "nvtexts/TextNames.h"
#include "settings/pages/PageOpener.h"
#include "platform/controls/listview.h"
#include "platform/menu/menu.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "settings/locations/StationLookup.h"
#include "settings/pages/LocationEditorLink.h"
#include "settings/pages/templates/TemplateLocationFile.h"
#include "core/locations/PositionTemplates.h"
#include "core/places/PlaceDatabase.h"

namespace {

// Both limits leave out the terminator, so a buffer for a path needs kFileMax + 1 units.
constexpr size_t kFileMax = 259;
constexpr size_t kCodeMax = 1023;
constexpr char16_t kTemplatesFolder[] = u"templates";
constexpr char16_t kTemplateExtension[] = u"cwf";
// The last identifier, itself included, that PreFilterCommand takes for a template choice.
constexpr int kMenuLastId = 45998;

std::u16string Cut(std::u16string text, size_t most) {
  if (text.size() > most) text.resize(most);
  return text;
}

// "<InstallPath>\templates\<name>".
std::u16string InstalledTemplate(LPCWSTR name) {
  SharedString path;
  path.Format(u"%s\\%s\\%s", DataPaths().m_InstallPath.GetText(), kTemplatesFolder, name);
  return path.GetText();
}

// A SharedString may give a null pointer for its text, from which a std::u16string must not be
// built.
std::u16string Text(const SharedString& text) { return text.GetText() ? text.GetText() : u""; }

}  // namespace

CTemplatePage::CTemplatePage() : m_Location(nullptr), m_Kind(1) {}

// Each kind owns two neighbouring values, file then code: kind 1 uses 0 and 1, kind 2 uses 2 and
// 3.
int CTemplatePage::FileValueIndex() const { return (m_Kind - 1) * 2; }

void CTemplatePage::InitFromParent() {
  COptionsPage::InitFromParent();
  // Under a location editor, the editor names both location and source. Under any other parent the
  // context value is an index into the location list, a negative one meaning no location, and the
  // source is the current conditions.
  if (auto* editor = dynamic_cast<ILocationEditorLink*>(m_ParentPage)) {
    m_Location = editor->GetEditedLocation();
    m_Kind = editor->GetSourceBeingConfigured();
  } else {
    m_Location = m_ContextValue >= 0 ? ::GetLocation(m_ContextValue) : nullptr;
    m_Kind = EDITED_SOURCE_CURRENT;
  }
  // The kind becomes an index into m_CustomTemplates, so one outside the range must not remain: 0,
  // for example, would give index -2.
  if (m_Kind < EDITED_SOURCE_CURRENT || m_Kind > EDITED_SOURCE_HISTORICAL)
    m_Kind = EDITED_SOURCE_CURRENT;
}

std::u16string CTemplatePage::FirstSynopCode() const {
  for (int i = 0; m_Location && i < m_Location->GetStationCount(); ++i) {
    const CStationRecord* station = m_Location->GetStation(i);
    if (station && station->m_SecondCode[0]) return station->m_SecondCode;
  }
  return u"";
}

// The caller must have checked m_Location, which is used here without a test.
void CTemplatePage::ProposeInitialValues() {
  const int index = FileValueIndex();
  const SharedString& file = m_Location->m_CustomTemplates[index];
  const SharedString& code = m_Location->m_CustomTemplates[index + 1];
  // The stored values count only as a pair. If either is empty, both are proposed anew, even the
  // one that was stored.
  if (!file.IsEmpty() && !code.IsEmpty()) {
    m_TemplateFile = Text(file);
    m_LocationCode = Text(code);
    return;
  }
  if (m_Kind != EDITED_SOURCE_HISTORICAL) {
    m_LocationCode = Text(m_Location->m_CityCode);
    m_TemplateFile = InstalledTemplate(POSITION_TEMPLATE_FORECAST);
  } else {
    m_TemplateFile = InstalledTemplate(POSITION_TEMPLATE_HISTORY);
    // The station lookup has to come before FirstSynopCode, which reads the location's station
    // list.
    if (!m_Location->HasStationData(false)) (void)FindAvailableICAOForLocation(m_Location);
    m_LocationCode = FirstSynopCode();
  }
  // A template that builds its address from a position is given the position, not a code.
  const std::u16string position = PositionAskedFor(m_TemplateFile);
  if (!position.empty()) m_LocationCode = position;
}

std::u16string CTemplatePage::PositionAskedFor(const std::u16string& templatePath) const {
  const std::u16string locationFile = LocationFileOf(templatePath);
  if (locationFile.empty() || !m_Location || !m_Location->HasPosition()) return u"";
  CTemplateLocationFile file;
  // Empty name and country keep listed places from matching, so only a keyword can decide; any
  // decision other than the position gives an empty result.
  if (!file.Read(locationFile.c_str(), u"", u"") ||
      file.m_Decision != CTemplateLocationFile::Decision::kPosition)
    return u"";
  return FormatPositionForTemplate(file.m_PositionForm, m_Location->m_Latitude,
                                   m_Location->m_Longitude);
}

std::u16string CTemplatePage::LocationFileOf(const std::u16string& templatePath) {
  if (templatePath.empty()) return u"";
  const char16_t last = templatePath.back();
  // Only the last letter is tested and exchanged: "rain.cwf" leads to "rain.cwl". The result is a
  // path only if that file exists.
  if (last != u'f' && last != u'F') return u"";
  const std::u16string locationFile = templatePath.substr(0, templatePath.size() - 1) + u"l";
  return FileExists(locationFile.c_str()) ? locationFile : u"";
}

void CTemplatePage::CreateTabControls(HWND host) {
  // Without a location the page stays empty; this also guards ProposeInitialValues.
  if (!m_Location) return;
  ProposeInitialValues();
  const int x = ScaleX(5);
  const int width = GetPageWidth() - ScaleX(25);
  int y = ScaleY(4);
  y += AddRowLabel(host, kFileLabel, kTextTemplateFile, y);
  y += AddEdit(host, kFileEdit, m_TemplateFile.c_str(), x, y, width, ScaleY(18), 0);
  y += AddButton(host, kMenuButton, kTextChoose, x + width - ScaleX(80), y, ScaleX(80), ScaleY(18));
  y += AddRowLabel(host, kCodeLabel, kTextLocationCodeTemplate, y);
  y += AddEdit(host, kCodeEdit, m_LocationCode.c_str(), x, y, width, ScaleY(18), 0);
  y += AddButton(host, kTestButton, kTextTestTemplate, x, y, width, ScaleY(18));
  RECT client{};
  GetClientRect(host, &client);
  // The framework keeps a margin below the lowest control; the list leaves room for it.
  const int height = std::max((int)client.bottom - y - ScaleY(10), ScaleY(60));
  AddListView(host, kOutputList, nullptr, 0, false, false, true, x, y, width, height, ScaleX(600));
}

// The texts are cut to their limits before they are stored, and the test applies the same limits,
// so both work with the same values.
bool CTemplatePage::Apply() {
  // A page opened without a location has nothing to store, and must not trap the user.
  if (!m_Location) return true;
  const int index = FileValueIndex();
  m_TemplateFile = Cut(GetControlText(kFileEdit), kFileMax);
  m_LocationCode = Cut(GetControlText(kCodeEdit), kCodeMax);
  m_Location->SetCustomTemplate(index, m_TemplateFile.c_str());
  m_Location->SetCustomTemplate(index + 1, m_LocationCode.c_str());
  return true;
}

bool CTemplatePage::OnCommand(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  // The identifier is tested first because lParam is a text pointer for this command, but a
  // control's window handle for those below.
  if (LOWORD(wParam) == TEMPLATE_PAGE_APPEND_COMMAND) {
    const auto* text = reinterpret_cast<LPCWSTR>(lParam);
    if (text && *text) (void)AddListItem(kOutputList, text, false, false);
    return false;
  }
  const HWND from = reinterpret_cast<HWND>(lParam);
  if (!from) return false;
  if (from == GetControl(kMenuButton)) {
    ShowTemplateMenu();
    return true;
  }
  if (from == GetControl(kTestButton)) {
    RunTemplateTest();
    return true;
  }
  return false;
}

bool CTemplatePage::PreFilterCommand(HWND, WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  // Identifiers outside the menu's range are left to the normal command handling, as is a choice
  // whose file is not found.
  if (id < NV_FOLDER_MENU_FIRST_ID || id > kMenuLastId) return false;
  return ChooseTemplate(id);
}

void CTemplatePage::ShowTemplateMenu() {
  WCHAR current[kFileMax + 1] = {};
  const std::u16string typed = Cut(GetControlText(kFileEdit), kFileMax);
  // The buffer starts zeroed and the text has at most kFileMax units, so a terminator always
  // remains behind the copy.
  std::copy(typed.begin(), typed.end(), current);
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  int counter = 0;
  int count = 0;
  (void)FillMenuFromFolder(menu, kTemplatesFolder, kTemplateExtension, nullptr, current, nullptr,
                           nullptr, &counter, &count, -1, nullptr);
  RECT window{};
  GetWindowRect(GetWindow(), &window);
  (void)TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, window.left + ScaleX(5),
                       window.top + ScaleY(5), 0, GetWindow(), nullptr);
  // The menu can go at once: TrackPopupMenu was not asked to return the choice, which reaches the
  // page's window as a command message instead.
  DestroyMenu(menu);
}

// Goes through the folder again, this time with no menu but with the index of the wanted file: the
// first menu identifier gives index 0. This relies on the files being numbered as they were when
// the menu was filled.
bool CTemplatePage::ChooseTemplate(int id) {
  WCHAR current[kFileMax + 1] = {};
  int counter = 0;
  int count = 0;
  SharedString chosen;
  (void)FillMenuFromFolder(nullptr, kTemplatesFolder, kTemplateExtension, nullptr, current, nullptr,
                           nullptr, &counter, &count, id - NV_FOLDER_MENU_FIRST_ID, &chosen);
  // The shortest name with the extension, such as "a.cwf", has five characters; anything shorter
  // means that no file was found.
  if (chosen.GetLength() < 5) return false;
  const std::u16string path = Text(chosen);
  SetControlText(kFileEdit, path.c_str());
  ProposeCodeFromLocationFile(path);
  return true;
}

void CTemplatePage::ProposeCodeFromLocationFile(const std::u16string& templatePath) {
  const std::u16string locationFile = LocationFileOf(templatePath);
  if (!m_Location || locationFile.empty()) return;
  // Written first so that each path that finds no code, such as an unreadable file, no station
  // code or no decision, leaves this mark rather than the previous template's code.
  SetControlText(kCodeEdit, u"<UNDEFINED>");

  CPlaceMatch match;
  std::u16string name;
  // The place database's spelling of the name is preferred. The location's own name, in capitals,
  // stands in when the lookup fails; "USE_DEFAULT_NAME" puts either into the field as it is.
  if (LookupLocationInDatabase(m_Location->m_CityCountry.GetText(),
                               m_Location->m_CityCode.GetText(), &match))
    name = Text(match.name);
  else
    name = UpperCase(Text(m_Location->m_CityName));
  const std::u16string country = UpperCase(Text(m_Location->m_CityCountry));

  CTemplateLocationFile file;
  if (!file.Read(locationFile.c_str(), name, country)) return;
  using D = CTemplateLocationFile::Decision;
  switch (file.m_Decision) {
    case D::kDefaultCode:
      SetControlText(kCodeEdit, Text(m_Location->m_CityCode).c_str());
      break;
    case D::kSynop: {
      if (!m_Location->HasStationData(true)) (void)FindAvailableICAOForLocation(m_Location);
      const std::u16string synop = FirstSynopCode();
      if (!synop.empty()) SetControlText(kCodeEdit, synop.c_str());
      break;
    }
    case D::kDefaultName:
      SetControlText(kCodeEdit, name.c_str());
      break;
    case D::kCountryAndName:
      // The country is taken as stored, not from the capitals copy made for matching.
      SetControlText(kCodeEdit, (Text(m_Location->m_CityCountry) + u"/" + name).c_str());
      break;
    case D::kListed:
      SetControlText(kCodeEdit, file.m_ListedCode.c_str());
      break;
    case D::kPosition: {
      // Without a position the template has nothing to ask for: "<UNDEFINED>" says so.
      const std::u16string position = m_Location->HasPosition()
                                           ? FormatPositionForTemplate(file.m_PositionForm,
                                                                       m_Location->m_Latitude,
                                                                       m_Location->m_Longitude)
                                           : u"";
      if (!position.empty()) SetControlText(kCodeEdit, position.c_str());
      break;
    }
    case D::kNone:
      break;
  }
  // A listed code needs no instructions; after any other outcome the user is asked, provided the
  // file has both the keyword and an address. Reading stops at the deciding line, so these count
  // only when they stand above it.
  if (file.m_Decision == D::kListed || !file.m_DisplayInstructions || file.m_WebsiteUrl.empty())
    return;
  const SharedString question = LoadLanguageString(kTextTemplateNeedsCode, u"Open the template's instructions?");
  if (MessageBoxW(GetWindow(), question.GetText(), u"Nimbova", MB_OKCANCEL) != IDOK) return;
  std::u16string address = file.m_WebsiteUrl;
  // The name is joined on without a separator.
  if (file.m_AppendLocationName) address += Text(m_Location->m_CityName);
  (void)OpenPageOrTell(GetWindow(), address.c_str());
}

// Takes the text now in the fields, so a template can be tried before Apply. The old output is
// cleared first, and stays cleared when the file does not exist.
void CTemplatePage::RunTemplateTest() {
  ClearList(kOutputList);
  const std::u16string code = Cut(GetControlText(kCodeEdit), kCodeMax);
  const std::u16string file = Cut(GetControlText(kFileEdit), kFileMax);
  if (file.empty() || !FileExists(file.c_str())) return;
  // The window handle goes along on the command line to tell the updater where to send its lines.
  const std::u16string arguments = FormatUpdaterCommandLine(
      UpdaterSwitch::kTemplateTest, file.c_str(), code.c_str(), GetWindow());
  if (arguments.empty()) {
    // A quote would end the file's or the code's part of the command line early.
    LogMessage(
        u"RunTemplateTest - a template file or code with a quote is not passed to the updater");
    const SharedString why = LoadLanguageString(kTextTemplateFileLocation, u"");
    if (!why.IsEmpty()) (void)AddListItem(kOutputList, why.GetText(), false, true);
    return;
  }
  // Kept before the launch, so it shows what was attempted even if the updater does not start.
  m_LastTestCommandLine = arguments;
  SharedString updater;
  updater.Format(u"%s\\%s", DataPaths().m_InstallPath.GetText(), NV_UPDATER_PROGRAM_FILE);
  (void)LaunchApplication(updater.GetText(), arguments.c_str(), true);
}

bool CTemplatePage::OnCopyData(HWND, WPARAM, LPARAM lParam) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  // Data with another identifier is reported as not handled. Under the right one, an empty message
  // is still taken, but adds no row.
  if (!data || data->dwData != NV_TEMPLATE_TEST_COPYDATA) return false;
  if (data->cbData == 0 || !data->lpData) return true;
  // The sender's word for its size is all the page trusts: a line without its terminator ends
  // where the data ends.
  const size_t units = data->cbData / sizeof(WCHAR);
  const auto* text = static_cast<const WCHAR*>(data->lpData);
  // The text is copied because the sender's data is valid only while the message is being handled.
  const std::u16string line(text, wcsnlen(text, units));
  if (!line.empty()) (void)AddListItem(kOutputList, line.c_str(), false, true);
  return true;
}
