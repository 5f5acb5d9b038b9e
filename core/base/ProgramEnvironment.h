// The few facts every program needs about its installation: where the program files, icons,
// image cache and data archives are (CDataPaths), which language the user configured
// (LoadLanguageId), and the version text shown in logs, exports and the about screen.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/locale/locale.h"

// The installation folder when the registry names none.
#define NV_DEFAULT_INSTALL_PATH u"\\program files\\quelmor\\nimbova"

class CDataPaths {
 public:
  // Whether a DataPath read from the registry is checked for the place archive before it is
  // used. The connection stub and the about program never open the archives and take the value
  // as it stands.
  enum DataPathCheck { kCheckDataArchive, kTakeDataPathAsStored };

  CDataPaths() = default;
  CDataPaths(const CDataPaths&) = delete;
  CDataPaths& operator=(const CDataPaths&) = delete;

  // Reads InstallPath, InstallMainMemoryPath, IconPath, CachePath and DataPath from the product
  // key (HKEY_CURRENT_USER), replacing the texts held so far, and fills in the defaults for the
  // missing ones: the installation folder, and its "bmp", "cache" and "citycodes" sub-folders.
  // A stored DataPath loses its trailing backslashes (while longer than 10 characters) and is
  // used only when it holds "locations.spd".
  void Load(DataPathCheck check = kCheckDataArchive);
  // The settings program's save side: IconPath, CachePath and DataPath into the registry (settings
  // files carry no folders, they belong to one device).
  void Save() const;
  // Each keeps the folder and stores it at once; a null text changes nothing.
  void SetCachePath(LPCWSTR folder);
  void SetDataPath(LPCWSTR folder);

  // Where the programs, templates, skins and graphics libraries lie.
  SharedString m_InstallPath;
  // The installation folder in main memory; language libraries are looked for here first.
  SharedString m_InstallMainMemoryPath;
  // Built-in icons and the default moon icons.
  SharedString m_IconPath;
  // Downloaded images.
  SharedString m_CachePath;
  // The data archives, among them "locations.spd".
  SharedString m_DataPath;
};

// The program's folders.
CDataPaths& DataPaths();

// The configured language id: LocaleFilename (DWORD) of the product key, or the user's default
// LCID when that value is missing. 0 until LoadLanguageId has run. Read from any thread.
[[nodiscard]] LCID GetLanguageId();
// The id chosen in this run (the installer's choice, the settings program's new language).
void SetLanguageId(LCID id);

// Reads the configured language id into GetLanguageId and returns it.
LCID LoadLanguageId();
// The program-wide state every program of the suite sets up before its own start and gives back
// at its end: the configured language, so that the first text and date shown are already in it,
// and the language library chosen from it.
void InitProgramWideState();
void FreeProgramWideState();

// Writes "Nimbova 2.3.1 RC 3 (4759) <build time> <build date>" into the buffer, the build
// moment formatted in the user's locale. Does nothing for a null buffer or one of 200
// characters or fewer. The first argument is not used.
void FormatVersionText(void* unused, WCHAR* buffer, int length);
