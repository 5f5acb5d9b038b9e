#include "core/settings/BaseOptions.h"

#include "core/base/LanguageLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextHelpers.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

CBaseOptions g_BaseOptions;

CBaseOptions::CBaseOptions()
    : m_Reserved(0),
      m_DisplayFullTimeStampDate(false),
      m_TempMaxMinLayout(0),
      m_Options(0),
      m_DownloadedIconSize(0),
      m_ThumbnailSize(0),
      m_Debug(false),
      m_DebugFolder(nullptr) {}

CBaseOptions::~CBaseOptions() {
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
  (void)WriteSettingDword(file, NV_REGISTRY_KEY, u"DisplayFullTimeStampDate",
                          m_DisplayFullTimeStampDate ? 1 : 0);
  (void)WriteSettingDword(file, NV_REGISTRY_KEY, u"TempMaxMinLayout", (DWORD)m_TempMaxMinLayout);
  (void)WriteSettingDword(file, NV_REGISTRY_KEY, u"DownloadedIconSize",
                          (DWORD)m_DownloadedIconSize);
  (void)WriteSettingDword(file, NV_REGISTRY_KEY, u"ThumbnailSize", (DWORD)m_ThumbnailSize);
  (void)WriteSettingDword(file, NV_REGISTRY_KEY, u"Options", m_Options);
  (void)WriteSettingDword(file, NV_REGISTRY_KEY, u"Debug", m_Debug ? 1 : 0);
  if (m_DebugFolder) (void)WriteSettingString(file, NV_REGISTRY_KEY, u"DebugFolder", m_DebugFolder);
  if (!file) RegFlushKey(HKEY_CURRENT_USER);
}

void CBaseOptions::SetDisplayFullTimeStampDate(bool on) {
  m_DisplayFullTimeStampDate = on;
  (void)WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"DisplayFullTimeStampDate", on ? 1 : 0);
}

void CBaseOptions::SetTempMaxMinLayout(int layout) {
  m_TempMaxMinLayout = layout;
  (void)WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"TempMaxMinLayout", (DWORD)layout);
}

void CBaseOptions::SetDebugFolder(LPCWSTR folder) {
  if (!folder) return;
  delete[] m_DebugFolder;
  m_DebugFolder = CopyText(folder).release();
  g_DebugLog.SetFileName(m_DebugFolder, GetProgramLogFileName());
}

bool CBaseOptions::Load(CSettingsFile* source) {
  RegisterWindowMessages();
  DetectScreenDpi();

  DWORD value = 0;
  m_DisplayFullTimeStampDate =
      RegReadUserDword(source, NV_REGISTRY_KEY, u"DisplayFullTimeStampDate", &value) && value > 0;

  m_TempMaxMinLayout = 7;
  if (RegReadUserDword(source, NV_REGISTRY_KEY, u"TempMaxMinLayout", &value)) {
    m_TempMaxMinLayout = static_cast<int>(value);
  }

  if (RegReadUserDword(source, NV_REGISTRY_KEY, u"DownloadedIconSize", &value)) {
    m_DownloadedIconSize = static_cast<int>(value);
  } else {
    m_DownloadedIconSize = g_BaseDpi > 0 ? (40 * g_ScreenDpiX + 48) / 96 : 40;
  }
  if (m_DownloadedIconSize < 16) m_DownloadedIconSize = 16;

  if (RegReadUserDword(source, NV_REGISTRY_KEY, u"ThumbnailSize", &value)) {
    m_ThumbnailSize = static_cast<int>(value);
  } else {
    m_ThumbnailSize = g_HighResScreen ? 40 : 24;
  }
  if (m_ThumbnailSize < 16) m_ThumbnailSize = 16;

  m_Debug = RegReadUserDword(source, NV_REGISTRY_KEY, u"Debug", &value) && value > 0;
  // Only the program's own record switches its log; any other record leaves the log alone.
  if (this == &g_BaseOptions) g_DebugLog.SetOn(m_Debug);

  delete[] m_DebugFolder;
  m_DebugFolder = CopyText(DebugFolder(source).c_str()).release();
  g_DebugLog.SetFileName(m_DebugFolder, GetProgramLogFileName());

  if (RegReadUserDword(source, NV_REGISTRY_KEY, u"DebugMaxSize", &value) && value > 0) {
    g_DebugLog.SetMaxSize(value);
  }

  // 0 stored counts as missing, which is 0 as well.
  m_Options = 0;
  if (RegReadUserDword(source, NV_REGISTRY_KEY, u"Options", &value)) m_Options = value;

  FreeLanguageDll();
  return true;
}
