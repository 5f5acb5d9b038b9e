/*
 * Builds the five tabs of the general page and stores what the person changed on them. The tab
 * methods keep the values they show as baselines, and StoreValues, run by Apply as one registry
 * change, compares the controls and options with these to find the changes. Some actions do not
 * wait for that: moving the data archives stores their folder, clearing starts the updater, and
 * the debug box switches the log. GPS choices first change GPSOptions in memory and are later
 * stored bit by bit.
 */
#include "settings/pages/categories/GeneralPage.h"

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/log/DebugLog.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/OptionsPatch.h"
#include "core/settings/BaseOptions.h"
#include "core/text/SharedString.h"
#include "core/text/TextHelpers.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/combobox.h"
#include "platform/files/files.h"
#include "platform/resource/resource.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "settings/records/AllOptions.h"
#include "settings/records/LanguageIdRecord.h"

namespace {

// The labels and the five notification boxes (13, 14, 19, 20 and 21) go by bare numbers in the
// code below, so a renumbering has to reach those too.
enum {
  kLanguageList = 1,
  kUpdatesCheck = 2,
  kClearWeather = 3,
  kClearMaps = 4,
  kPickData = 6,
  kDataEdit = 7,
  kPickCache = 9,
  kCacheEdit = 10,
  kClearWeatherToo = 11,
  kAlertScope = 16,
  kGpsPort = 25,
  kGpsEveryDownload = 26,
  kDebug = 27,
  kDebugText = 28,
  kDebugEdit = 29,
  kPickDebug = 30,
};

// First and last slot of each tab, both inclusive; the five ranges cover slots 0 to 30 without a
// gap.
constexpr int kTabFirst[] = {0, 5, 12, 22, 27};
constexpr int kTabLast[] = {4, 11, 21, 26, 30};
constexpr int kTabTitles[] = {kTextTabLanguage, kTextCategoryFolders, kTextTabAlerts, kTextTabGps, kTextCategoryDebug};
constexpr int kMaxLanguages = 50;

// The notification switches: their boxes and bits.
constexpr int kNotificationBoxes[5] = {13, 14, 19, 20, 21};
// Matched to the boxes by index: entry 0 is box 13 with bit 0x100, entry 2 is box 19 with bit 0x1.
// m_NotificationChecks uses the same index.
constexpr DWORD kNotificationBits[5] = {0x100, 0x80, 0x1, 0x2, 0x4};
constexpr DWORD kScopeBits = 0x30000;
// The order is the scope number: list item 0, 1 or 2 is what ScopeOf returns and ScopeBits takes.
constexpr int kScopeItems[] = {kTextNoLocations, kTextHomeLocation, kTextEveryLocation};

constexpr DWORD kGpsInUse = 0x2;
constexpr DWORD kGpsEveryDownloadBit = 0x100;
constexpr int kComPorts = 20;

// The higher bit decides: 0x20000 and 0x30000 both read as 2, and 0x10000 alone as 1. ScopeBits
// writes scope 2 as both bits.
int ScopeOf(DWORD word) { return (word & 0x20000) ? 2 : ((word & 0x10000) ? 1 : 0); }
DWORD ScopeBits(int scope) { return scope == 2 ? 0x30000u : (scope == 1 ? 0x10000u : 0u); }

// The word and the port alone: the position and its time are the updater's to store.
std::u16string PortText() {
  const SharedString& port = GPSOptions().m_GPSCommsPort;
  return port.GetText() ? port.GetText() : u"";
}

// Moves one archive from the old folder to the new one; false when a copy failed.
bool MoveArchive(const std::u16string& from, const std::u16string& to, LPCWSTR name) {
  // The names passed in begin with a backslash, so folder and name are simply joined.
  const std::u16string source = from + name;
  // An archive that the old folder does not have needs no move and counts as success.
  if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  // FALSE lets the copy replace a file of that name in the new folder. The old file is deleted
  // only after the copy succeeded, so a failed copy leaves it in place.
  if (!CopyFileW(source.c_str(), (to + name).c_str(), FALSE)) return false;
  (void)DeleteFileW(source.c_str());
  return true;
}

}  // namespace

CGeneralPage::~CGeneralPage() {
  for (int list : {kLanguageList, kAlertScope, kGpsPort}) ClearCombo(list);
}

// An unknown tab gets 0 and -1 from these two, a range without slots.
int CGeneralPage::GetFirstControlOfTab(int tab) { return tab >= 0 && tab < 5 ? kTabFirst[tab] : 0; }
int CGeneralPage::GetLastControlOfTab(int tab) { return tab >= 0 && tab < 5 ? kTabLast[tab] : -1; }
int CGeneralPage::GetTabTitleId(int tab) { return tab >= 0 && tab < 5 ? kTabTitles[tab] : 0; }

void CGeneralPage::CreateTabControls(HWND host) {
  // Read before the tabs are built, because CreateNotificationsTab sets its boxes and list from
  // this word.
  g_NotificationOptions = LoadNotificationOptions(nullptr);
  CreateLanguageTab(host);
  CreateFoldersTab(host);
  CreateNotificationsTab(host);
  CreateGpsTab(host);
  CreateDebugTab(host);
}

void CGeneralPage::CreateLanguageTab(HWND host) {
  const int width = GetPageWidth() - ScaleX(25);
  int y = ScaleY(4);
  y += AddRowLabel(host, 0, kTextLanguageLabel, y);
  y += AddCombo(host, kLanguageList, nullptr, 0, 0, width, y, false);
  // The list control has to exist by now, since this adds the items and selects the current
  // language.
  FillLanguageList();
  y += ScaleY(10);
  y += AddCheckRow(host, kUpdatesCheck, kTextCheckVersionsOption, NVUpdateOptions().GetUpdatesCheck(), y);
  y += ScaleY(10);
  y += AddButton(host, kClearWeather, kTextClearStoredWeather, ScaleX(5), y, width, ScaleY(18));
  y += ScaleY(10);
  (void)AddButton(host, kClearMaps, kTextClearCachedMaps, ScaleX(5), y, width, ScaleY(18));
}

void CGeneralPage::CreateFoldersTab(HWND host) {
  const int width = GetPageWidth();
  // The folder the archives lie in at present; MoveDataArchives copies from here and moves it on
  // after a success.
  m_DataFolderAtStart = DataPaths().m_DataPath.GetText() ? DataPaths().m_DataPath.GetText() : u"";
  int y = ScaleY(4);
  (void)AddButton(host, kPickData, kTextChoose, width - ScaleX(20 + 60), y, ScaleX(60), ScaleY(18));
  // The button just made left y alone, so it shares this row. Unscaled, the label ends at width -
  // 85 and the button begins at width - 80.
  y += AddLabel(host, 5, kTextDataFolder, ScaleX(5), y + ScaleY(3), width - ScaleX(90), ScaleY(16), 0, true);
  y += AddEdit(host, kDataEdit, m_DataFolderAtStart.c_str(), ScaleX(5), y, width - ScaleX(25), ScaleY(18), 0);
  y += ScaleY(10);
  (void)AddButton(host, kPickCache, kTextChoose, width - ScaleX(20 + 60), y, ScaleX(60), ScaleY(18));
  y += AddLabel(host, 8, kTextCacheFolder, ScaleX(5), y + ScaleY(3), width - ScaleX(90), ScaleY(16), 0, true);
  y += AddEdit(host, kCacheEdit, DataPaths().m_CachePath.GetText(), ScaleX(5), y, width - ScaleX(25), ScaleY(18), 0);
  (void)AddButton(host, kClearWeatherToo, kTextClearCachedMaps, ScaleX(5), y, width - ScaleX(25), ScaleY(18));
}

void CGeneralPage::CreateNotificationsTab(HWND host) {
  const DWORD word = g_NotificationOptions;
  // The baseline for ApplyNotificationOptions, which changes a bit only where its box differs from
  // this.
  for (int i = 0; i < 5; ++i) m_NotificationChecks[i] = (word & kNotificationBits[i]) != 0;
  m_AlertScope = ScopeOf(word);
  int y = ScaleY(4);
  y += AddRowLabel(host, 12, kTextShowNotifications, y, 0, true);
  y += AddCheckRow(host, 13, kTextShowAlertsBubbles, m_NotificationChecks[0], y);
  y += AddCheckRow(host, 14, kTextPlaySoundAlerts, m_NotificationChecks[1], y);
  y += AddRowLabel(host, 15, kTextAlertsShownLocation, y, 0, true);
  y += AddCombo(host, kAlertScope, kScopeItems, 3, m_AlertScope, GetPageWidth() - ScaleX(25), y, false);
  y += AddRowLabel(host, 17, kTextAlertsExplained, y);
  y += ScaleY(5);
  y += AddRowLabel(host, 18, kTextNotifyMeAbout, y, 0, true);
  y += AddCheckRow(host, 19, kTextFinishedDownloads, m_NotificationChecks[2], y);
  y += AddCheckRow(host, 20, kTextFailedDownloads, m_NotificationChecks[3], y);
  (void)AddCheckRow(host, 21, kTextNotifyEarthquakes, m_NotificationChecks[4], y);
}

void CGeneralPage::CreateGpsTab(HWND host) {
  int y = ScaleY(4);
  y += AddRowLabel(host, 22, kTextGpsReceiver, y, 0, true);
  y += AddRowLabel(host, 23, kTextFollowGpsExplained, y);
  y += ScaleY(10);
  m_GpsOptionsAtStart = GPSOptions().m_GPSOptions;  // as stored: the page opened after a reload
  m_GpsPortAtStart = PortText();
  y += AddComboRow(host, 24, kGpsPort, kTextReceiverPort, nullptr, 0, 0, y);
  // The row was made with an empty list; the ports and the selection come from here.
  FillGpsPortList();
  y += ScaleY(10);
  (void)AddCheckRow(host, kGpsEveryDownload, kTextUpdatePositionEvery, (GPSOptions().m_GPSOptions & kGpsEveryDownloadBit) != 0, y);
  // The box can be ticked only while the receiver is in use; ApplyGpsPort keeps it so when another
  // port is chosen.
  EnableControl(kGpsEveryDownload, (GPSOptions().m_GPSOptions & kGpsInUse) != 0);
}

void CGeneralPage::CreateDebugTab(HWND host) {
  const int width = GetPageWidth();
  m_DebugFolder = BaseOptions().m_DebugFolder ? BaseOptions().m_DebugFolder : u"";
  // Kept apart from BaseOptions().m_Debug, which UpdateDebugControls overwrites at each click.
  // Without this copy StoreValues would find box and option equal and store nothing.
  m_DebugAtStart = BaseOptions().m_Debug;
  int y = ScaleY(4);
  y += AddCheckRow(host, kDebug, kTextWriteDebugLog, BaseOptions().m_Debug, y, 0, true);
  y += AddRowLabel(host, kDebugText, kTextDebugLogExplained, y);
  y += AddEdit(host, kDebugEdit, m_DebugFolder.c_str(), ScaleX(5), y, width - ScaleX(25), ScaleY(18), 0);
  (void)AddButton(host, kPickDebug, kTextChoose, width - ScaleX(20 + 80), y, ScaleX(80), ScaleY(18));
  UpdateDebugControls();
}

// ---- Language ----

void CGeneralPage::FillLanguageList() {
  // AddLanguageLibrary lets m_Languages and the list grow together, so item n of one is item n of
  // the other. ApplyLanguage relies on it: a list that sorted its items would select the wrong
  // language.
  m_Languages.clear();
  // Stays -1 when no library carries the current language; any selection then counts as a change.
  m_SelectedLanguage = -1;
  SharedString pattern;
  pattern.Format(u"%s\\nv_*.dll", DataPaths().m_InstallMainMemoryPath.GetText());
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.GetText(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // In a do-while loop, continue goes on to the FindNextFileW test, so a directory is passed
    // over without ending the search.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    SharedString path;
    path.Format(u"%s\\%s", DataPaths().m_InstallMainMemoryPath.GetText(), found.cFileName);
    AddLanguageLibrary(path.GetText());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void CGeneralPage::AddLanguageLibrary(LPCWSTR path) {
  // Further libraries are left out: the list offers fifty languages at most.
  if ((int)m_Languages.size() >= kMaxLanguages) return;
  // Loaded only to read its texts. Whatever the tests below find, the code reaches FreeLibrary,
  // and by then the number and name have been copied.
  HMODULE library = LoadLibraryW(path);
  if (!library) return;
  WCHAR text[1024] = {};
  long long id = 0;
  WCHAR native[32] = {};
  // A library is listed only when its number text is a whole number from 1 to INT32_MAX and the
  // device knows a locale by it: "1031" gives German, "abc" is left out. The tests must keep this
  // order, as each uses what the one before it filled in.
  if (LoadStringW(library, kTextLanguageId, text, 1024) > 0 &&
      ScanWholeNumber(text, 1, INT32_MAX, &id) == WholeNumber::kInRange &&
      GetLocaleInfoW((LCID)id, LOCALE_SNATIVELANGNAME, native, 32) > 0) {
    WCHAR shown[32] = {};
    // The library's own name for its language is preferred; the device's native name stands in
    // when there is none.
    const std::u16string name = LoadStringW(library, kTextLanguageName, shown, 32) > 0 ? shown : native;
    m_Languages.push_back({(LCID)id, name});
    const int item = AddComboItem(kLanguageList, name.c_str(), nullptr);
    if ((LCID)id == g_LanguageIdRecord.GetId()) {
      SetComboSel(kLanguageList, item);
      m_SelectedLanguage = item;
    }
  }
  FreeLibrary(library);
}

void CGeneralPage::ApplyLanguage() {
  const int selected = GetComboSel(kLanguageList);
  if (selected >= 0 && selected != m_SelectedLanguage && selected < (int)m_Languages.size())
    g_LanguageIdRecord.Set(m_Languages[(size_t)selected].id);
  // Reached also when the language stayed the same: the language library is released and the
  // record saved on each Apply.
  FreeLanguageDll();
  g_LanguageIdRecord.Save();
}

// ---- Folders and the stored data ----

void CGeneralPage::BrowseDataFolder() {
  std::u16string folder;
  if (!PickFolder(&folder)) return;
  // MoveDataArchives reads the folder from the box, so the box is set before the question. The
  // picked folder is noted before it too, because a successful move clears that note.
  SetControlText(kDataEdit, folder.c_str());
  m_PickedDataFolder = folder;
  if (Ask(kTextMoveFilesQuestion, u"Move files to new folder now?", 0, MB_YESNO | MB_ICONQUESTION) == IDYES) MoveDataArchives();
}

void CGeneralPage::MoveDataArchives() {
  // At most the first 259 characters of the box are used, for the comparison as well as for the
  // move.
  const std::u16string folder = GetControlText(kDataEdit).substr(0, 259);
  if (folder == m_DataFolderAtStart) return;
  bool failed = !MoveArchive(m_DataFolderAtStart, folder, u"\\locations.spd");
  // The call stands to the left of ||, so the second archive is tried even when the first failed;
  // the other way round it would be skipped.
  failed = !MoveArchive(m_DataFolderAtStart, folder, u"\\ICAO.spd") || failed;
  if (failed) return;
  m_DataFolderAtStart = folder;
  // The archives lie there now: the folder is stored with them, whatever becomes of the page.
  StoreFolder(false, folder.c_str());
  // The folder has just been stored, so StoreChoices has nothing left to do for it.
  m_PickedDataFolder.reset();
}

void CGeneralPage::BrowseCacheFolder() {
  std::u16string folder;
  if (!PickFolder(&folder)) return;
  SetControlText(kCacheEdit, folder.c_str());
  // Only noted here and stored when the page closes; unlike the data folder, no files are moved.
  m_PickedCacheFolder = folder;
}

// The deleting is left to the updater, which is started only when the person answers OK.
void CGeneralPage::AskClearWeather() {
  if (Ask(kTextDeleteWeatherQuestion, u"", kTextClearStoredWeather, MB_OKCANCEL) == IDOK)
    (void)StartUpdater(UpdaterSwitch::kClearWeather, UpdaterArguments::kAllLocations);
}

void CGeneralPage::AskClearMaps() {
  if (Ask(kTextDeleteMapsQuestion, u"", kTextClearCachedMaps, MB_OKCANCEL) == IDOK)
    (void)StartUpdater(UpdaterSwitch::kClearMap, UpdaterArguments::kAllLocationsMaps);
}

// ---- GPS ----

void CGeneralPage::FillGpsPortList() {
  ClearCombo(kGpsPort);
  const bool inUse = (GPSOptions().m_GPSOptions & kGpsInUse) != 0;
  (void)AddComboItem(kGpsPort, Text(kTextDisable).c_str(), nullptr);
  (void)AddComboItem(kGpsPort, Text(kTextAnyPort).c_str(), nullptr);
  SetComboSel(kGpsPort, inUse ? 1 : 0);
  const std::u16string stored = GPSOptions().m_GPSCommsPort.GetText() ? GPSOptions().m_GPSCommsPort.GetText() : u"";
  for (int port = 0; port < kComPorts; ++port) {
    SharedString text;
    text.Format(u"COM%0d:", port);
    const int item = AddComboItem(kGpsPort, text.GetText(), nullptr);
    // The colon in the text keeps port 1 from matching a stored "COM11:". After the two fixed
    // items, port 4 is item 6.
    if (inUse && stored.find(text.GetText()) != std::u16string::npos) SetComboSel(kGpsPort, item);
  }
}

void CGeneralPage::ApplyGpsPort() {
  const std::u16string selected = GetComboSelText(kGpsPort);
  // The chosen text is searched for within the language text, so an item cut short still matches.
  // Empty text is ruled out first, because find reports it at position 0 of any string.
  const bool none = !selected.empty() && Text(kTextDisable).find(selected) != std::u16string::npos;
  if (none) {
    // Only the in-use bit goes. The port and the bit for updating at each download keep their
    // values in memory.
    GPSOptions().m_GPSOptions &= ~kGpsInUse;
    EnableControl(kGpsEveryDownload, false);
    return;
  }
  GPSOptions().m_GPSOptions |= kGpsInUse;
  EnableControl(kGpsEveryDownload, true);
  const bool anyPort = !selected.empty() && Text(kTextAnyPort).find(selected) != std::u16string::npos;
  GPSOptions().SetCommsPort(anyPort ? u"????" : selected.c_str());
}

// ---- Debug log ----

void CGeneralPage::UpdateDebugControls() {
  // Called when the tab is built and at each click, so the log, the option in memory and the
  // folder controls follow the box.
  const bool on = GetCheck(kDebug);
  BaseOptions().m_Debug = on;
  // The box switches the log at once, not at the program's next start.
  DebugLog().SetOn(on);
  for (int slot : {kDebugText, kDebugEdit, kPickDebug}) EnableControl(slot, on);
}

void CGeneralPage::BrowseDebugFolder() {
  std::u16string folder;
  if (!PickFolder(&folder)) return;
  // Stored when the page closes, as a typed folder is.
  SetControlText(kDebugEdit, folder.c_str());
}

// ---- Commands and Apply ----

bool CGeneralPage::OnCommand(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  switch (SlotOfCommand(lParam)) {
    // Nothing to do at the click: the box is read when the page closes, as are the notification
    // boxes further down.
    case kUpdatesCheck: return true;
    case kClearWeather:
    case kClearWeatherToo: AskClearWeather(); return true;
    case kClearMaps: AskClearMaps(); return true;
    case kPickData: BrowseDataFolder(); return true;
    case kPickCache: BrowseCacheFolder(); return true;
    case kGpsPort:
      // Other notifications of the list, such as its opening, must not set the port.
      if (HIWORD(wParam) != CBN_SELCHANGE && HIWORD(wParam) != CBN_EDITCHANGE) return false;
      ApplyGpsPort();
      return true;
    case kGpsEveryDownload:
      if (GetCheck(kGpsEveryDownload)) GPSOptions().m_GPSOptions |= kGpsEveryDownloadBit;
      else GPSOptions().m_GPSOptions &= ~kGpsEveryDownloadBit;
      return true;
    case kDebug: UpdateDebugControls(); return true;
    case kPickDebug: BrowseDebugFolder(); return true;
    case 13:
    case 14:
    case 19:
    case 20:
    case 21: return true;
    default: return false;
  }
}

void CGeneralPage::ApplyNotificationOptions() {
  // Only the switches the person turned, bit by bit over the word as stored now.
  DWORD word = g_NotificationOptions;
  COptionsPatch patch;
  // Makes the same change twice: in the word that becomes g_NotificationOptions and in the patch
  // for the registry. Going past it would let the two differ.
  const auto change = [&](DWORD bits, bool on) {
    word = on ? (word | bits) : (word & ~bits);
    patch.Bits(NV_NOTIFICATIONS_KEY, u"Options", bits, on, NV_NOTIFICATION_OPTIONS_DEFAULT);
  };
  for (int i = 0; i < 5; ++i) {
    const bool checked = GetCheck(kNotificationBoxes[i]);
    if (checked == m_NotificationChecks[i]) continue;
    change(kNotificationBits[i], checked);
    // The new state becomes the baseline, so a second Apply does not store the same switch again.
    m_NotificationChecks[i] = checked;
  }
  const int scope = GetComboSel(kAlertScope);
  if (scope >= 0 && scope != m_AlertScope) {
    // Both scope bits are cleared before the new ones are set. From scope 2 to 1 the bits go from
    // 0x30000 to 0 and then to 0x10000; without the clearing, 0x20000 would remain and ScopeOf
    // would still read 2. Scope 0 sets no bit.
    change(kScopeBits, false);
    change(ScopeBits(scope), true);
    m_AlertScope = scope;
  }
  g_NotificationOptions = word;
  (void)StoreOptionsPatch(patch);
}

bool CGeneralPage::Apply() {
  (void)ShowInputPanel(false);
  (void)StoreAsOneChange([this] { StoreValues(); });
  return true;
}

void CGeneralPage::StoreChoices() {
  if (GetCheck(kUpdatesCheck) != NVUpdateOptions().GetUpdatesCheck()) NVUpdateOptions().SetUpdatesCheck(GetCheck(kUpdatesCheck));
  // Set only for a picked folder that MoveDataArchives has not stored already.
  if (m_PickedDataFolder) StoreFolder(false, m_PickedDataFolder->c_str());
  if (m_PickedCacheFolder) StoreFolder(true, m_PickedCacheFolder->c_str());
  m_PickedDataFolder.reset();
  m_PickedCacheFolder.reset();
  // Only the bits and the port the person changed, over what is stored now: the updater or a
  // menu may have changed the other bits meanwhile.
  const DWORD changed = GPSOptions().m_GPSOptions ^ m_GpsOptionsAtStart;
  // The XOR above leaves the changed bits: 0x2 at the start and 0x102 now give 0x100, so only that
  // bit is stored. Shifting the highest bit out makes the variable 0, which ends the loop after 32
  // rounds.
  for (DWORD bit = 1; bit != 0; bit <<= 1)
    if (changed & bit) (void)GPSOptions().StoreOptionBits(bit, (GPSOptions().m_GPSOptions & bit) != 0);
  if (PortText() != m_GpsPortAtStart) (void)GPSOptions().StorePort();
  // Taken only after the stores; earlier, the changed port would look like the one at the start.
  m_GpsOptionsAtStart = GPSOptions().m_GPSOptions;
  m_GpsPortAtStart = PortText();
}

void CGeneralPage::StoreValues() {
  StoreChoices();
  ApplyNotificationOptions();
  ApplyLanguage();
  // Compared with the copy, since the option in memory already follows the box.
  if (GetCheck(kDebug) != m_DebugAtStart) {
    m_DebugAtStart = GetCheck(kDebug);
    BaseOptions().SetDebug(m_DebugAtStart);
  }
  // Read only here, so a typed folder and one put into the box by BrowseDebugFolder are stored
  // alike.
  const std::u16string typed = GetControlText(kDebugEdit);
  if (typed != m_DebugFolder) {
    m_DebugFolder = typed;
    BaseOptions().SetDebugFolder(typed.c_str());
  }
}
