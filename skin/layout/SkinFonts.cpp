// A skin may bring TrueType fonts in its folder. They are added for this program while the
// skin is loaded and removed when it is unloaded, exactly the ones that were added, so fonts
// of other programs or skins are never touched.
#include <algorithm>

#include "core/log/DebugLog.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "skin/layout/SkinLayout.h"

namespace {

std::u16string WithoutTrailingSeparator(std::u16string folder) {
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/'))
    folder.pop_back();
  return folder;
}

}  // namespace

void CSkinLayout::LoadCustomFonts(const std::u16string& folder, bool add) {
  if (!add) {
    // What was added, whatever the folder has become since.
    std::vector<std::u16string> added = m_AddedFonts;
    for (const std::u16string& path : added)
      AddCustomFont(std::u16string(), path, false);
    return;
  }
  if (folder.empty())
    return;
  std::u16string base = WithoutTrailingSeparator(folder);
  std::u16string pattern = base + u"\\*.ttf";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      AddCustomFont(base, found.cFileName, true);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void CSkinLayout::AddCustomFont(const std::u16string& folder, const std::u16string& file, bool add) {
  std::u16string path = folder.empty() ? file : folder + u"\\" + file;
  if (!add) {
    auto at = std::find(m_AddedFonts.begin(), m_AddedFonts.end(), path);
    if (at == m_AddedFonts.end())
      return;
    RemoveFontResourceW(path.c_str());
    m_AddedFonts.erase(at);
    return;
  }
  if (std::find(m_AddedFonts.begin(), m_AddedFonts.end(), path) != m_AddedFonts.end())
    return;
  if (AddFontResourceW(path.c_str()) <= 0) {
    LogMessage(u"Failed to load custom font \"%s\" - error %d", file.c_str(),
               static_cast<int>(GetLastError()));
    return;
  }
  m_AddedFonts.push_back(path);
}
