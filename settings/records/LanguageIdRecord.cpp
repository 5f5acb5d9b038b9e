#include "settings/records/LanguageIdRecord.h"

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/registry/Registry.h"

CLanguageIdRecord g_LanguageIdRecord;

LCID CLanguageIdRecord::Load() {
  m_Id = LoadLanguageId();
  m_Changed = false;
  return m_Id;
}

void CLanguageIdRecord::Set(LCID id) {
  m_Id = id;
  m_Changed = true;
  // The language library follows the program-wide id.
  SetLanguageId(id);
  FreeLanguageDll();
}

void CLanguageIdRecord::Save() {
  (void)WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"LocaleFilename", m_Id);
  m_Changed = false;
}
