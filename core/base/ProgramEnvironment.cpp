/*
 * Keeps one process-wide set of folders and one language id, both filled from the product key with
 * defaults for what is missing. InitProgramWideState reads only the language id; the folders stay
 * empty until Load is called on DataPaths(). The language library reads both when it picks its
 * file, so they have to be set before the first text is looked up.
 */
#include "core/base/ProgramEnvironment.h"

#include <atomic>

#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/registry/Registry.h"
#include "platform/text/wtext.h"

CDataPaths& DataPaths() {
  static CDataPaths instance;
  return instance;
}

namespace {

// The stored text of the value, or false when it is missing.
bool ReadPath(LPCWSTR name, SharedString* path) {
  // A missing value leaves *path as it was, so Load has to supply a default each time this returns
  // false.
  std::u16string text;
  if (!RegReadUserString(nullptr, NV_REGISTRY_KEY, name, &text)) return false;
  path->Set(text.c_str());
  return true;
}

SharedString InstallSubFolder(const SharedString& install, LPCWSTR sub) {
  SharedString path;
  path.Format(u"%s\\%s", install.GetText(), sub);
  return path;
}

}  // namespace

void CDataPaths::Save() const {
  const struct {
    LPCWSTR name;
    const SharedString* folder;
  } folders[] = {
      {u"IconPath", &m_IconPath}, {u"CachePath", &m_CachePath}, {u"DataPath", &m_DataPath}};
  for (const auto& f : folders)
    if (f.folder->GetText())
      (void)WriteSettingString(nullptr, NV_REGISTRY_KEY, f.name, f.folder->GetText());
}

void CDataPaths::SetCachePath(LPCWSTR folder) {
  if (!folder) return;
  m_CachePath.Set(folder);
  (void)WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CachePath", folder);
}

void CDataPaths::SetDataPath(LPCWSTR folder) {
  if (!folder) return;
  m_DataPath.Set(folder);
  (void)WriteSettingString(nullptr, NV_REGISTRY_KEY, u"DataPath", folder);
}

void CDataPaths::Load(DataPathCheck check) {
  // InstallPath is settled first because the icon, cache and data defaults below are built from
  // it.
  if (!ReadPath(u"InstallPath", &m_InstallPath)) m_InstallPath.Set(NV_DEFAULT_INSTALL_PATH);
  if (!ReadPath(u"InstallMainMemoryPath", &m_InstallMainMemoryPath)) {
    m_InstallMainMemoryPath.Set(NV_DEFAULT_INSTALL_PATH);
  }
  if (!ReadPath(u"IconPath", &m_IconPath)) m_IconPath = InstallSubFolder(m_InstallPath, u"bmp");
  if (!ReadPath(u"CachePath", &m_CachePath)) {
    m_CachePath = InstallSubFolder(m_InstallPath, u"cache");
  }

  bool useStored = ReadPath(u"DataPath", &m_DataPath);
  if (useStored && check == kCheckDataArchive) {
    // Short paths keep their backslash so that a root such as "\" or "\Storage Card\" stays a
    // folder name.
    while (m_DataPath.GetLength() > 10 &&
           m_DataPath.GetText()[m_DataPath.GetLength() - 1] == u'\\') {
      // One backslash goes per pass: "\Data\Maps\\" shrinks from 12 characters to 10 and stops
      // there.
      m_DataPath.Truncate(m_DataPath.GetLength() - 1);
    }
    SharedString archive;
    archive.Format(u"%s\\locations.spd", m_DataPath.GetText());
    useStored = FileExists(archive);
  }
  // Reached for a missing value and for a folder without the archive alike; only the member
  // changes, the registry keeps what it had.
  if (!useStored) m_DataPath = InstallSubFolder(m_InstallPath, u"citycodes");
}

namespace {

std::atomic<LCID>& LanguageId() {
  static std::atomic<LCID> id{0};
  return id;
}

}  // namespace

LCID GetLanguageId() { return LanguageId().load(); }

void SetLanguageId(LCID id) { LanguageId().store(id); }

LCID LoadLanguageId() {
  DWORD value = 0;
  if (!RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"LocaleFilename", &value)) {
    // The user's default is not written back, so a later run without the value follows the locale
    // set by then.
    value = GetUserDefaultLCID();
  }
  SetLanguageId(value);
  return value;
}

void FormatVersionText(void* unused, WCHAR* buffer, int length) {
  (void)unused;
  if (!buffer || length <= 200) return;

  // The moment this release was built, shown as it was recorded, without a zone conversion.
  SYSTEMTIME built = {};
  built.wYear = 2009;
  built.wMonth = 10;
  built.wDay = 14;
  built.wDayOfWeek = 3;
  built.wHour = 2;
  built.wMinute = 12;
  built.wSecond = 44;
  built.wMilliseconds = 734;

  WCHAR timeText[1024];
  WCHAR dateText[1024];
  // A failed format leaves an empty text, so the version numbers are still written.
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &built, nullptr, timeText, 1024) <= 0) timeText[0] = 0;
  if (GetDateFormatW(LOCALE_USER_DEFAULT, 0, &built, nullptr, dateText, 1024) <= 0) dateText[0] = 0;
  SharedString text;
  text.Format(u"Nimbova %d.%d.%d RC %d (%d) %s %s", 2, 3, 1, 3, 4759, timeText, dateText);
  // wcsncpy adds no terminator when the text fills the space, hence the explicit zero in the last
  // element.
  wcsncpy(buffer, text.GetText(), (size_t)length - 1);
  buffer[length - 1] = 0;
}

void InitProgramWideState() { LoadLanguageId(); }

// The language id survives this; a text looked up afterwards would load the library again.
void FreeProgramWideState() { FreeLanguageDll(); }
