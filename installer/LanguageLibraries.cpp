/*
 * Finds the installed language libraries through one folder walk that both the listing and the
 * deletion share. Each file found is opened as data to read its language id and name, and what
 * cannot be read is left out of the list. The listing feeds the preselection, which returns an
 * index into that same vector. The deletion asks the keep rule about each file by name first and
 * opens the library only when the name does not settle it.
 */
#include "installer/LanguageLibraries.h"

#include "core/registry/Registry.h"
#include "core/signalling/Verify.h"
#include "core/text/TextHelpers.h"
#include "nvtexts/TextNames.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/locale/locale.h"
#include "platform/resource/resource.h"
#include "platform/text/wtext.h"

namespace nvsetup {

namespace {

const char16_t kDefaultInstallFolder[] = u"\\program files\\quelmor\\nimbova";
const UINT kLanguageIdText = kTextLanguageId;
const UINT kLanguageNameText = kTextLanguageName;
const LCID kEnglish = 9;
const int kNameChars = 256;

// The low ten bits hold the primary language and the bits above them the regional variant: 0x0C07
// and 0x0407 both give 7.
LCID PrimaryLanguage(LCID id) { return id & 0x3FF; }

// The language id a library names in its text 29999 (exactly one number), or 0.
LCID ReadLanguageId(HMODULE library) {
  WCHAR text[64] = {};
  if (LoadStringW(library, kLanguageIdText, text, 64) <= 0) return 0;
  long long id = 0;
  // The range starts at 1, so 0 can stand for "no id" throughout this code.
  if (ScanWholeNumber(text, 1, INT32_MAX, &id) != WholeNumber::kInRange) return 0;
  return static_cast<LCID>(id);
}

// Reads one library; false when it is not a language library this device can name.
bool ReadLanguageLibrary(const std::u16string& folder, LPCWSTR fileName, LanguageLibrary* entry) {
  // As a data file the library is mapped for its resources only; none of its code runs.
  HMODULE library = LoadLibraryExW((folder + u"\\" + fileName).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!library) return false;
  entry->id = ReadLanguageId(library);
  WCHAR name[kNameChars] = {};
  bool named = entry->id != 0 && GetLocaleInfoW(entry->id, LOCALE_SNATIVELANGNAME, name, kNameChars) > 0;
  // The library's own name for its language wins; without one the locale's name stays (the
  // list would otherwise show an empty entry).
  WCHAR own[kNameChars] = {};
  if (named && LoadStringW(library, kLanguageNameText, own, kNameChars) > 0) wcscpy(name, own);
  FreeLibrary(library);
  entry->name = name;
  entry->fileName = fileName;
  return named;
}

// The file name the suite gives a language's library, "NV_<abbreviation>.DLL"; empty when the
// device has no abbreviation for the id.
std::u16string LibraryFileName(LCID id) {
  // For 0x0407 the abbreviation is DEU, which gives "NV_DEU.DLL".
  WCHAR abbreviation[16] = {};
  if (GetLocaleInfoW(id, LOCALE_SABBREVLANGNAME, abbreviation, 16) <= 0) return std::u16string();
  return u"NV_" + std::u16string(abbreviation) + u".DLL";
}

std::u16string UpperCase(std::u16string text) {
  for (char16_t& c : text) c = static_cast<char16_t>(towupper(c));
  return text;
}

template <typename Visit>
void ForEachLanguageFile(const std::u16string& folder, Visit visit) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + u"\\nv_*.dll").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) visit(static_cast<LPCWSTR>(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

std::u16string LanguageFolder() {
  std::u16string folder;
  if (!RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"InstallMainMemoryPath", &folder) || folder.empty()) {
    folder = kDefaultInstallFolder;
  }
  return folder;
}

std::vector<LanguageLibrary> ListLanguageLibraries(const std::u16string& folder) {
  std::vector<LanguageLibrary> libraries;
  ForEachLanguageFile(folder, [&](LPCWSTR fileName) {
    LanguageLibrary entry;
    if (ReadLanguageLibrary(folder, fileName, &entry)) libraries.push_back(entry);
  });
  return libraries;
}

// The first match of each kind wins. With ids 0x0409, 0x0407, 0x0C07 and 0x0807 configured, there
// is no exact match, primary is 1 and english is 0, so the result is 1.
int PreselectedLanguage(const std::vector<LanguageLibrary>& libraries, LCID configured) {
  int exact = -1, primary = -1, english = -1;
  for (size_t i = 0; i < libraries.size(); ++i) {
    const LCID id = libraries[i].id;
    const int index = static_cast<int>(i);
    if (exact < 0 && id == configured) exact = index;
    if (primary < 0 && PrimaryLanguage(id) == PrimaryLanguage(configured)) primary = index;
    if (english < 0 && PrimaryLanguage(id) == kEnglish) english = index;
  }
  return exact >= 0 ? exact : primary >= 0 ? primary : english;
}

bool KeepsLanguageFile(const std::u16string& folder, const std::u16string& fileName, LCID chosen) {
  const std::u16string upper = UpperCase(fileName);
  if (upper == u"NV_ENU.DLL") return true;
  // The names come before the library is opened, so the chosen language's file stays even when it
  // does not load.
  for (LCID id : {chosen, PrimaryLanguage(chosen)}) {
    const std::u16string own = LibraryFileName(id);
    if (!own.empty() && upper == UpperCase(own)) return true;
  }
  LanguageLibrary entry;
  // A library that cannot be read and has none of the names above is not kept, so it is deleted.
  if (!ReadLanguageLibrary(folder, fileName.c_str(), &entry)) return false;
  return PrimaryLanguage(entry.id) == PrimaryLanguage(chosen) || PrimaryLanguage(entry.id) == kEnglish;
}

void DeleteOtherLanguageFiles(const std::u16string& folder, LCID chosen) {
  NV_VERIFY(chosen != 0);
  // Names are collected first and deleted after the search is closed, so the folder does not
  // change while it is being walked.
  std::vector<std::u16string> doomed;
  ForEachLanguageFile(folder, [&](LPCWSTR fileName) {
    if (!KeepsLanguageFile(folder, fileName, chosen)) doomed.push_back(fileName);
  });
  for (const std::u16string& fileName : doomed) DeleteFileW((folder + u"\\" + fileName).c_str());
}

}  // namespace nvsetup
