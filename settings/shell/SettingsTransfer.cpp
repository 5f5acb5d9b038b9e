#include "settings/shell/SettingsTransfer.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "nvtexts/TextNames.h"
#include "platform/files/files.h"
#include "platform/registry/change_group.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "settings/globals/ShutdownBroadcast.h"
#include "settings/globals/WriteFailureReason.h"
#include "settings/pages/FilePicker.h"
#include "settings/pages/locations/LocationsPage.h"
#include "settings/locations/LocationFiles.h"
#include "settings/locations/LocationListEdits.h"
#include "settings/records/AllOptions.h"
#include "settings/shell/PageStack.h"
#include "settings/shell/SettingsShell.h"
#include "settings/shell/SettingsShellState.h"
#include "fetch/locations/UpdaterLocationList.h"

namespace {

constexpr int kNewLocationCommand = kTextNew;
constexpr int kRequestNotDoneExitCode = 1;
constexpr int kPickerMenuBar = 30152;
const WCHAR kDocumentsFolder[] = u"\\My Documents";
// Past this many imports in one minute the last name is written over (a loop that never ends
// would be worse than one lost backup of a backup).
constexpr int kMaxBackupsPerMinute = 9999;

void ShowTransferMessage(HWND owner, UINT textId, UINT titleId, UINT buttons, LPCWSTR path = nullptr) {
  SharedString text = LoadLanguageString(textId, u"");
  if (path) {
    SharedString formatted;
    formatted.Format(text.IsEmpty() ? u"%s" : text.GetText(), path);
    text = formatted;
  }
  const SharedString title = LoadLanguageString(titleId, u"");
  (void)MessageBoxW(owner, text.GetText() ? text.GetText() : u"", title.GetText() ? title.GetText() : u"", buttons);
}

// The other programs drop their downloads and quit, and reload what the import wrote.
void TellTheOtherPrograms() {
  BroadcastAbortDownload();
  BroadcastShutdownNow();
  BroadcastOptionsChanged();
}

// What a file brought of each location that a location's own save leaves to other programs.
void SaveStationChoicesAndViews() {
  CLocationListLock lock;
  for (int i = 0; i < GetLocationCount(); ++i)
    if (CWeatherForecast* location = GetLocation(i)) (void)location->SaveStationChoiceAndViews(nullptr);
}

// The backup of the current settings before an import, told in a box. False, told why, when it
// was not written whole: the import must then change nothing, or the settings it replaces
// would be lost.
bool WriteBackup(HWND owner, UINT titleId) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  (void)UtcToLocalTime(&now);
  const std::u16string backup = MakeBackupFileName(now);
  DWORD error = ERROR_SUCCESS;
  if (ExportSettingsToFile(backup.c_str(), &error)) {
    ShowTransferMessage(owner, kTextCurrentSettingsSaved, titleId, MB_OK, backup.c_str());
    return true;
  }
  LogMessage(u"Skytune - ERROR - no backup to %s (%lu): nothing imported", backup.c_str(), error);
  SharedString text;
  text.Format(LoadLanguageString(kTextBackupNotWritten, u"%s").GetText(),
              WriteFailureReason(error).GetText());
  const SharedString title = LoadLanguageString(titleId, u"");
  (void)MessageBoxW(owner, text.GetText(), title.GetText() ? title.GetText() : u"",
                    MB_OK | MB_ICONSTOP);
  return false;
}

// Why an import changed nothing: the file is no settings file, it could not be read or stored, or
// its location list is one no list can hold.
void TellImportRefused(HWND owner, LPCWSTR path, SettingsImportRefusal why, UINT buttons,
                       const std::u16string& detail) {
  switch (why) {
    case SettingsImportRefusal::kNotASettingsFile:
      ShowTransferMessage(owner, kTextNotASettingsFile, kTextImportTitle, buttons, path);
      break;
    case SettingsImportRefusal::kNotStored:
      ShowTransferMessage(owner, kTextSettingsNotStored, kTextImportTitle, buttons, path);
      break;
    case SettingsImportRefusal::kTooManyLocations:
    case SettingsImportRefusal::kUnnamedLocation: {
      SharedString text;
      if (why == SettingsImportRefusal::kTooManyLocations) {
        text.Format(LoadLanguageString(kTextTooManyLocationsInFile, u"%s %s %s").GetText(),
                    path, detail.c_str(),
                    nvtext::FromUtf8(std::to_string(MAX_LOCATIONS)).c_str());
      } else {
        text.Format(LoadLanguageString(kTextUnnamedLocationInFile, u"%s %s").GetText(), path,
                    detail.c_str());
      }
      const SharedString title = LoadLanguageString(kTextImportTitle, u"");
      (void)MessageBoxW(owner, text.GetText(), title.GetText() ? title.GetText() : u"", buttons);
      break;
    }
    default:
      ShowTransferMessage(owner, kTextFileNotReadOrWritten, kTextImportTitle, buttons, path);
      break;
  }
}

// Whether the file's location list is one a list can hold: no longer than the list's limit, and
// every location named. Told in why and detail otherwise.
bool LocationListTakeable(CSettingsFile* file, SettingsImportRefusal* why, std::u16string* detail) {
  const SettingsFileLocations list = ReadSettingsFileLocations(file);
  if (list.count > MAX_LOCATIONS) {
    *why = SettingsImportRefusal::kTooManyLocations;
    *detail = nvtext::FromUtf8(std::to_string(list.count));
  } else if (!list.unnamedCode.empty()) {
    *why = SettingsImportRefusal::kUnnamedLocation;
    *detail = list.unnamedCode;
  } else {
    return true;
  }
  LogMessage(u"ImportSettingsFromFile - the file's location list is refused (%s)", detail->c_str());
  return false;
}

// A file that exists but cannot be read, is no settings file or holds a list no list can show is
// refused before anything happens: no backup, and the other programs keep running.
bool RefusedBeforeImport(HWND owner, LPCWSTR path, UINT buttons) {
  if (!FileExists(path)) return false;
  CSettingsFile file(path, CSettingsFile::kRead);
  SettingsImportRefusal why = SettingsImportRefusal::kNone;
  std::u16string detail;
  if (file.HasSection(NV_REGISTRY_KEY)) {
    if (LocationListTakeable(&file, &why, &detail)) return false;
  } else {
    why = file.WasRead() ? SettingsImportRefusal::kNotASettingsFile
                         : SettingsImportRefusal::kUnreadable;
  }
  TellImportRefused(owner, path, why, buttons, detail);
  return true;
}

// True when the file's settings were imported.
bool ImportSettingsFile(HWND owner, LPCWSTR path) {
  // A file that is no settings file is refused before the person is asked to replace anything.
  if (RefusedBeforeImport(owner, path, MB_OK)) return false;
  if (MessageBoxW(owner, LoadLanguageString(kTextImportReplacesSettings, u"").GetText(), LoadLanguageString(kTextImportTitle, u"").GetText(),
                  MB_OKCANCEL) != IDOK) {
    ShowTransferMessage(owner, kTextNothingImported, kTextImportTitle, MB_OK);
    return false;
  }
  if (!WriteBackup(owner, kTextImportTitle)) return false;
  BroadcastAbortDownload();
  BroadcastShutdownNow();
  SettingsImportRefusal why = SettingsImportRefusal::kNone;
  std::u16string detail;
  if (!ImportSettingsFromFile(path, &why, &detail)) {
    TellImportRefused(owner, path, why, MB_OK, detail);
    return false;
  }
  // The result shows before the other programs reload.
  ShowTransferMessage(owner, kTextSettingsImported, kTextImportTitle, MB_OK);
  TellTheOtherPrograms();
  return true;
}

}  // namespace

LocationImportResult ImportLocation(LPCWSTR path, std::u16string* detail) {
  LoadAllOptions(nullptr);
  return AddLocationFromFile(path, detail);
}

namespace {

// True when the file's location was added.
bool ImportLocationFileAsked(HWND owner, LPCWSTR path) {
  // A location file adds one location; the settings stay (and no copy of them is made).
  if (MessageBoxW(owner, LoadLanguageString(kTextImportAddsLocation, u"").GetText(), LoadLanguageString(kTextImportTitle, u"").GetText(),
                  MB_OKCANCEL) != IDOK) {
    ShowTransferMessage(owner, kTextNothingImported, kTextImportTitle, MB_OK);
    return false;
  }
  std::u16string detail;
  const LocationImportResult result = ImportLocation(path, &detail);
  TellLocationImportResult(owner, result, detail);
  // A refused file changed nothing: the other programs go on undisturbed.
  if (result != LocationImportResult::kAdded) return false;
  TellTheOtherPrograms();
  return true;
}

}  // namespace

std::u16string MakeBackupFileName(const SYSTEMTIME& t) {
  const DWORD attributes = GetFileAttributesW(kDocumentsFolder);
  const bool documents = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  WCHAR stem[MAX_PATH];
  swprintf(stem, MAX_PATH, u"%s\\%s-%04d%02d%02d%02d%02d", documents ? kDocumentsFolder : u"", u"nvsettings",
           t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  // The export deletes what it writes over: a second import within the minute (the first one's
  // backup holds the person's own settings) gets a name of its own.
  WCHAR name[MAX_PATH];
  for (int copy = 1;; ++copy) {
    if (copy == 1) swprintf(name, MAX_PATH, u"%s.%s.%s", stem, u"original", u"nvs");
    else swprintf(name, MAX_PATH, u"%s-%d.%s.%s", stem, copy, u"original", u"nvs");
    if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES || copy >= kMaxBackupsPerMinute) break;
  }
  return name;
}

bool ExportSettingsToFile(LPCWSTR path, DWORD* error) {
  if (error) *error = ERROR_INVALID_NAME;
  if (!path || !*path) return false;
  CSettingsFile file(path, CSettingsFile::kWrite);
  WCHAR version[1024] = {};
  FormatVersionText(nullptr, version, 1024);
  (void)WriteSettingString(&file, NV_REGISTRY_KEY, u"AppVersion", version);
  // The file takes the records as the registry holds them now (the pages stored their changes
  // when they closed).
  LoadAllOptions(nullptr);
  SaveAllOptions(&file);
  const bool written = file.Close();
  if (error) *error = file.WriteError();
  if (!written)
    LogMessage(u"ExportSettingsToFile - ERROR - %s not written (%lu)", path, file.WriteError());
  return written;
}

bool ImportSettingsFromFile(LPCWSTR path, SettingsImportRefusal* why, std::u16string* detail) {
  SettingsImportRefusal unused = SettingsImportRefusal::kNone;
  std::u16string unusedDetail;
  if (!why) why = &unused;
  if (!detail) detail = &unusedDetail;
  *why = SettingsImportRefusal::kUnreadable;
  if (!path || !FileExists(path)) return false;
  CSettingsFile file(path, CSettingsFile::kRead);
  if (!file.WasRead()) return false;
  // Every settings file holds the product's own values; any other text that happens to begin
  // with a section line would replace the whole configuration with defaults.
  if (!file.HasSection(NV_REGISTRY_KEY)) {
    *why = SettingsImportRefusal::kNotASettingsFile;
    LogMessage(u"ImportSettingsFromFile - %s is not a settings file", path);
    return false;
  }
  // A list is taken whole or not at all: never cut at the limit, never a location without a
  // name, which no list shows.
  if (!LocationListTakeable(&file, why, detail)) return false;
  // The list is replaced only by one the file holds: a file of some options alone changes those.
  const bool list = ReadSettingsFileLocations(&file).held;
  *why = SettingsImportRefusal::kNotStored;
  // One change of the registry: a program stopped halfway leaves the configuration as it was,
  // never without its locations or with half of the file's.
  nvreg::ChangeGroup change;
  if (!change.IsOpen()) {
    LogMessage(u"ImportSettingsFromFile - ERROR - the registry cannot be changed");
    return false;
  }
  if (list) ClearAllLocations(true);
  LoadAllOptions(&file);
  SaveAllOptions(nullptr);
  if (list) SaveStationChoicesAndViews();
  if (change.Commit() != ERROR_SUCCESS) {
    LogMessage(u"ImportSettingsFromFile - ERROR - %s not stored", path);
    return false;
  }
  *why = SettingsImportRefusal::kNone;
  return true;
}

namespace {

// What both menu commands ask of the picker.
bool PickSettingsFile(HWND owner, PickerMode mode, std::u16string* path) {
  CFilePicker picker(mode, kPickerMenuBar, u"View Filename");
  picker.SetFileType(u"nvs", u"Nimbova Settings", u"nvsettings");
  return picker.Show(owner, path);
}

}  // namespace

void ExportSettings(HWND mainWindow) {
  std::u16string path;
  if (!PickSettingsFile(mainWindow, PICKER_SAVE_FILE, &path)) return;
  DWORD error = ERROR_SUCCESS;
  if (!ExportSettingsToFile(path.c_str(), &error)) {
    SharedString text;
    text.Format(LoadLanguageString(kTextSettingsNotSavedTo, u"%s: %s").GetText(), path.c_str(),
                WriteFailureReason(error).GetText());
    const SharedString title = LoadLanguageString(kTextExportTitle, u"");
    (void)MessageBoxW(mainWindow, text.GetText(), title.GetText() ? title.GetText() : u"",
                      MB_OK | MB_ICONSTOP);
    return;
  }
  ShowTransferMessage(mainWindow, kTextSettingsSaved, kTextExportTitle, MB_OK, path.c_str());
}

void ImportSettings(HWND mainWindow) {
  std::u16string path;
  if (!PickSettingsFile(mainWindow, PICKER_LOAD_FILE, &path)) {
    ShowTransferMessage(mainWindow, kTextNothingImported, kTextImportTitle, MB_OK | MB_ICONSTOP);
    return;
  }
  if (RefusedBeforeImport(mainWindow, path.c_str(), MB_OK | MB_ICONSTOP)) return;
  // Nothing is replaced unless the settings it replaces were kept whole first.
  if (!WriteBackup(mainWindow, kTextImportSettingsTitle)) return;
  SettingsImportRefusal why = SettingsImportRefusal::kNone;
  std::u16string detail;
  if (!ImportSettingsFromFile(path.c_str(), &why, &detail)) {
    // Nothing was changed: the program goes on with what it had.
    TellImportRefused(mainWindow, path.c_str(), why, MB_OK | MB_ICONSTOP, detail);
    return;
  }
  ShowTransferMessage(mainWindow, kTextSettingsImported, kTextImportTitle, MB_OK);
  TellTheOtherPrograms();
  EndProgramAfterImport();
}

bool HasFileEnding(const std::u16string& lowerPath, LPCWSTR ending) {
  if (lowerPath.size() < 4) return false;
  return lowerPath.find(ending) == lowerPath.size() - 4;
}

bool IsCommandLineAsking(LPCWSTR commandLine) {
  for (LPCWSTR c = commandLine; c && *c; ++c)
    if (*c != u' ' && *c != u'\t') return true;
  return false;
}

void TellCommandLineNotDone(HWND owner, LPCWSTR commandLine) {
  LogMessage(u"Skytune - ERROR - nothing to do for \"%s\"", commandLine);
  std::u16string lower(commandLine);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = (char16_t)(c + 32);
  // A file that was meant but is not there (or cannot be read as one) is named as a file.
  if (HasFileEnding(lower, u".nvs") || HasFileEnding(lower, u".nvl")) {
    ShowTransferMessage(owner, kTextFileNotReadOrWritten, kTextImportTitle, MB_OK | MB_ICONSTOP,
                        commandLine);
    return;
  }
  SharedString text;
  text.Format(LoadLanguageString(kTextRequestNotUnderstood, u"%s").GetText(), commandLine);
  (void)MessageBoxW(owner, text.GetText(), u"Nimbova", MB_OK | MB_ICONSTOP);
}

namespace {

// The words of a command line, split at white space.
std::vector<std::u16string> WordsOf(LPCWSTR commandLine) {
  std::vector<std::u16string> words;
  for (LPCWSTR c = commandLine; c && *c;) {
    while (*c && iswspace(*c)) ++c;
    LPCWSTR start = c;
    while (*c && !iswspace(*c)) ++c;
    if (c > start) words.emplace_back(start, c);
  }
  return words;
}

// "1", or "1" and a location's number: the locations page, and that location's editor (-1, or
// none, for a new location). Each word is one number, read for its range: a scanner wraps one
// beyond an int into another location's number (4294967298 into 2), and a reader of the number
// at a word's start takes "2abc" for 2 and "0x2" for 0.
bool ReadLocationsPageRequest(LPCWSTR commandLine, int* location) {
  const std::vector<std::u16string> words = WordsOf(commandLine);
  if (words.empty() || words.size() > 2) return false;
  int page = 0;
  if (ScanWholeNumber(words[0].c_str(), 1, 1, &page) != WholeNumber::kInRange) return false;
  *location = -1;
  return words.size() == 1 ||
         ScanWholeNumber(words[1].c_str(), INT_MIN, INT_MAX, location) == WholeNumber::kInRange;
}

}  // namespace

bool TellIfLocationNotListed(HWND owner, LPCWSTR commandLine) {
  int location = -1;
  if (!ReadLocationsPageRequest(commandLine, &location) || location < 0) return false;
  // The list as stored now, whose numbers the request names.
  const int count = (int)ReadStoredCityCodes().size();
  if (location < count) return false;
  LogMessage(u"Skytune - ERROR - no location %d in a list of %d", location, count);
  SharedString text;
  text.Format(LoadLanguageString(kTextNoListedLocation, u"%s %s").GetText(),
              nvtext::FromUtf8(std::to_string(location)).c_str(),
              nvtext::FromUtf8(std::to_string(count)).c_str());
  (void)MessageBoxW(owner, text.GetText(), u"Nimbova", MB_OK | MB_ICONSTOP);
  return true;
}

CommandLineKind KindOfCommandLine(LPCWSTR commandLine) {
  if (!commandLine || !*commandLine) return CommandLineKind::kNothing;
  if (FileExists(commandLine)) {
    std::u16string lower(commandLine);
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = (char16_t)(c + 32);
    if (HasFileEnding(lower, u".nvs")) return CommandLineKind::kSettingsFile;
    if (HasFileEnding(lower, u".nvl")) return CommandLineKind::kLocationFile;
  }
  int location = -1;
  if (!ReadLocationsPageRequest(commandLine, &location)) return CommandLineKind::kNothing;
  return CommandLineKind::kLocationsPage;
}

void ProcessCommandLine(LPCWSTR commandLine, CommandLineOrigin origin) {
  SettingsShellState& shell = g_SettingsShell;
  if (!IsCommandLineAsking(commandLine) || !shell.categoryList) return;
  const CommandLineKind kind = KindOfCommandLine(commandLine);
  if (kind == CommandLineKind::kNothing) {
    TellCommandLineNotDone(shell.mainWindow, commandLine);
    // A start for a request that cannot be done ends as an import does, failing: whoever started
    // it learns so from the exit code too.
    if (origin == CommandLineOrigin::kStart) EndProgramAfterImport(kRequestNotDoneExitCode);
    return;
  }
  if (kind == CommandLineKind::kSettingsFile || kind == CommandLineKind::kLocationFile) {
    const bool imported = kind == CommandLineKind::kSettingsFile
                              ? ImportSettingsFile(shell.mainWindow, commandLine)
                              : ImportLocationFileAsked(shell.mainWindow, commandLine);
    // A start with a file ends once the last box was answered, failing when nothing was
    // imported, so that whoever started it learns the outcome the box told; a file handed to the
    // running program leaves it running, with whatever the person had open.
    if (origin == CommandLineOrigin::kStart)
      EndProgramAfterImport(imported ? 0 : kRequestNotDoneExitCode);
    return;
  }
  int location = -1;
  (void)ReadLocationsPageRequest(commandLine, &location);
  if (!ActivateCategory(1)) return;
  // The page has read the list as stored now: a number beyond it names no location, and no
  // other location's editor opens in its place.
  if (TellIfLocationNotListed(shell.mainWindow, commandLine)) {
    if (origin == CommandLineOrigin::kStart) EndProgramAfterImport(kRequestNotDoneExitCode);
    return;
  }
  if (location >= 0) EditHandedOverLocation(shell.currentPage.get(), location);
  else PostCommandToPage(kNewLocationCommand, 0);
}
