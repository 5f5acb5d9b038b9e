// The suite's language libraries ("nv_*.dll" in the main-memory installation folder) as the setup
// dialog offers them: each read as a data bundle for its language id (text 29999) and the name
// of its language, and the rule for which of them stay when the user removes the others.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/locale/locale.h"

namespace nvsetup {

struct LanguageLibrary {
  LCID id = 0;
  std::u16string name;      // the language's own name, or the library's text 29998
  std::u16string fileName;  // as found in the folder
};

// "InstallMainMemoryPath" of the product key, else the default installation folder.
[[nodiscard]] std::u16string LanguageFolder();

// The libraries of the folder that load as data bundles and name a language the device's
// locale data knows, in the folder's order.
[[nodiscard]] std::vector<LanguageLibrary> ListLanguageLibraries(const std::u16string& folder);

// The entry to preselect for the configured language: the same id, else the same primary
// language, else English; -1 when there is none of them.
[[nodiscard]] int PreselectedLanguage(const std::vector<LanguageLibrary>& libraries, LCID configured);

// Whether a language library stays when the other translations are removed: English, and every
// library of the chosen primary language (by its language id, or by the file name the suite
// gives the chosen language when its id cannot be read).
[[nodiscard]] bool KeepsLanguageFile(const std::u16string& folder, const std::u16string& fileName, LCID chosen);

// Deletes every "nv_*.dll" of the folder that KeepsLanguageFile does not keep.
void DeleteOtherLanguageFiles(const std::u16string& folder, LCID chosen);

}  // namespace nvsetup
