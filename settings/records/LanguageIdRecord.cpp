/*
 * Keeps the chosen language id in memory and writes it to the registry only after Set has marked
 * it changed.
 */
#include "settings/records/LanguageIdRecord.h"

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/registry/Registry.h"
#include "core/settings/OptionsPatch.h"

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
  if (!m_Changed) return;
  COptionsPatch patch;
  patch.Number(NV_REGISTRY_KEY, u"LocaleFilename", m_Id);
  // A failed store leaves the mark set, so the next Save tries again.
  if (StoreOptionsPatch(patch)) m_Changed = false;
}
