/*
 * Keeps the base options record in step with its stored copy. A table ties the number and flag
 * members to their registry values and defaults, and loading and saving go through it. The debug
 * folder is an owned text outside the table, so each path handles it separately. Setters change
 * the member and hand a patch to StoreOptionsPatch, while Save writes the record whole.
 */
#include "core/settings/BaseOptions.h"

#include "core/base/LanguageLibrary.h"
#include "core/base/StoredValues.h"
#include "core/settings/OptionsPatch.h"
#include "core/drawing/ScreenDpi.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextHelpers.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

CBaseOptions& BaseOptions() {
  static CBaseOptions instance;
  return instance;
}

namespace {

// Adding 48, half of 96, rounds to the nearest pixel: an x of 100 gives 4048 / 96 = 42, where 4000
// / 96 alone would give 41.
long long DefaultIconSize() { return ScreenDpi().base > 0 ? (40 * ScreenDpi().x + 48) / 96 : 40; }
long long DefaultThumbnailSize() { return ScreenDpi().highRes ? 40 : 24; }

using Table = CStoredTable<CBaseOptions>;

// The record's number values. An image size below the smallest one offered is raised to it, as
// it always was; one above the largest is a stray value and takes the default.
const Table& Values() {
  static const Table table({
      Table::Flag(NV_REGISTRY_KEY, u"DisplayFullTimeStampDate",
                  &CBaseOptions::m_DisplayFullTimeStampDate, false),
      Table::Int(NV_REGISTRY_KEY, u"TempMaxMinLayout", &CBaseOptions::m_TempMaxMinLayout, 7),
      Table::Int(NV_REGISTRY_KEY, u"DownloadedIconSize", &CBaseOptions::m_DownloadedIconSize, 40,
                 CBaseOptions::kMinImageSize, CBaseOptions::kMaxImageSize, StoredOutside::kRaise,
                 DefaultIconSize),
      Table::Int(NV_REGISTRY_KEY, u"ThumbnailSize", &CBaseOptions::m_ThumbnailSize, 24,
                 CBaseOptions::kMinImageSize, CBaseOptions::kMaxImageSize, StoredOutside::kRaise,
                 DefaultThumbnailSize),
      Table::Dword(NV_REGISTRY_KEY, u"Options", &CBaseOptions::m_Options, 0),
      Table::Flag(NV_REGISTRY_KEY, u"Debug", &CBaseOptions::m_Debug, false),
  });
  return table;
}

}  // namespace

// These zeros are placeholders, not the defaults: Load supplies those, such as 7 for the layout.
// The null folder lets the destructor run on a record that was never loaded.
CBaseOptions::CBaseOptions()
    : m_Reserved(0),
      m_DisplayFullTimeStampDate(false),
      m_TempMaxMinLayout(0),
      m_Options(0),
      m_DownloadedIconSize(0),
      m_ThumbnailSize(0),
      m_Debug(false),
      m_DebugFolder(nullptr) {}

CBaseOptions::~CBaseOptions() { ReleaseDebugFolder(); }

// Nulling the pointer lets the destructor call this again after an explicit release, and makes a
// later Save leave the stored folder untouched.
void CBaseOptions::ReleaseDebugFolder() {
  delete[] m_DebugFolder;
  m_DebugFolder = nullptr;
}

namespace {

// The folder of the debug log; the root folder when none is set.
std::u16string DebugFolder(CSettingsFile* source) {
  std::u16string folder;
  if (RegReadUserString(source, NV_REGISTRY_KEY, u"DebugFolder", &folder)) return folder;
  return std::u16string(1, u'\\');
}

}  // namespace

void CBaseOptions::Save(CSettingsFile* file) const {
  Values().Save(*this, file);
  if (m_DebugFolder) (void)WriteSettingString(file, NV_REGISTRY_KEY, u"DebugFolder", m_DebugFolder);
  if (!file) RegFlushKey(HKEY_CURRENT_USER);
}

void CBaseOptions::SetDisplayFullTimeStampDate(bool on) {
  (void)StoreOptionValue(Values(), this, &CBaseOptions::m_DisplayFullTimeStampDate, on);
}

void CBaseOptions::SetTempMaxMinLayout(int layout) {
  (void)StoreOptionValue(Values(), this, &CBaseOptions::m_TempMaxMinLayout, layout);
}

void CBaseOptions::SetDownloadedIconSize(int size) {
  (void)StoreOptionValue(Values(), this, &CBaseOptions::m_DownloadedIconSize, size);
}

void CBaseOptions::SetThumbnailSize(int size) {
  (void)StoreOptionValue(Values(), this, &CBaseOptions::m_ThumbnailSize, size);
}

// The log itself is not switched here; Load does that from m_Debug.
void CBaseOptions::SetDebug(bool on) {
  (void)StoreOptionValue(Values(), this, &CBaseOptions::m_Debug, on);
}

// Only the named bits go into the patch, so bits another program stored meanwhile survive:
// clearing 1 turns a member of 5 into 4, but a stored 7 into 6.
void CBaseOptions::StoreOptionBits(DWORD bits, bool on) {
  m_Options = on ? (m_Options | bits) : (m_Options & ~bits);
  COptionsPatch patch;
  patch.Bits(NV_REGISTRY_KEY, u"Options", bits, on);
  (void)StoreOptionsPatch(patch);
}

// The log is pointed at the new folder before the store, so this program uses it even if the store
// fails.
void CBaseOptions::SetDebugFolder(LPCWSTR folder) {
  if (!folder) return;
  delete[] m_DebugFolder;
  m_DebugFolder = CopyText(folder).release();
  DebugLog().SetFileName(m_DebugFolder, GetProgramLogFileName());
  COptionsPatch patch;
  patch.Text(NV_REGISTRY_KEY, u"DebugFolder", m_DebugFolder);
  (void)StoreOptionsPatch(patch);
}

bool CBaseOptions::Load(CSettingsFile* source) {
  RegisterWindowMessages();
  // Must come before the table is read, as the default image sizes are worked out from the DPI.
  DetectScreenDpi();

  Values().Load(this, source);
  // Only the program's own record switches its log; any other record leaves the log alone.
  if (this == &BaseOptions()) DebugLog().SetOn(m_Debug);

  delete[] m_DebugFolder;
  m_DebugFolder = CopyText(DebugFolder(source).c_str()).release();
  DebugLog().SetFileName(m_DebugFolder, GetProgramLogFileName());

  // A missing or zero limit leaves the log's present maximum size as it is.
  DWORD value = 0;
  if (RegReadUserDword(source, NV_REGISTRY_KEY, u"DebugMaxSize", &value) && value > 0) {
    DebugLog().SetMaxSize(value);
  }
  // What the records read before the log was on (this one's values among them) reaches it now.
  FlushKeptLogLines();

  FreeLanguageDll();
  return true;
}
