// CBaseOptions: the base options record every program loads first at start (display and debug
// options), and again after "Nimbova Options Changed". Loading also registers the suite's
// messages, reads the screen DPI, points the debug log at its folder and frees the language
// library so that the next text lookup loads the configured language.
#pragma once

#include "platform/base/types.h"

class CSettingsFile;

class CBaseOptions {
 public:
  CBaseOptions();
  ~CBaseOptions();
  CBaseOptions(const CBaseOptions&) = delete;
  CBaseOptions& operator=(const CBaseOptions&) = delete;

  // Reads the record from the product key (the source is a settings file in the settings
  // program; the registry everywhere else). Runs on the main thread before other threads read
  // the record. Every value has a default, so a load cannot fail: returns true.
  bool Load(CSettingsFile* source);
  // The settings program's setters: each stores its one value at once (and so tells every
  // program).
  void SetDisplayFullTimeStampDate(bool on);
  void SetTempMaxMinLayout(int layout);
  void SetDownloadedIconSize(int size);
  void SetThumbnailSize(int size);
  void SetDebug(bool on);
  // Sets or clears bits of Options here and in the word as stored now.
  void StoreOptionBits(DWORD bits, bool on);
  // Keeps a copy, points the debug log at the folder and stores it at once.
  void SetDebugFolder(LPCWSTR folder);
  // Frees the folder text at a program's end (the debug log keeps its own copy).
  void ReleaseDebugFolder();

  // Icons and thumbnails made from downloaded images: their edges in pixels never leave this
  // range, so that the image arithmetic of their readers stays small.
  static constexpr int kMinImageSize = 16;
  static constexpr int kMaxImageSize = 512;

  BYTE m_Reserved;
  bool m_DisplayFullTimeStampDate;
  int m_TempMaxMinLayout;
  // Bit 0 set: no automatic map images for any location.
  DWORD m_Options;
  // Edge in pixels of icons made from downloaded images.
  int m_DownloadedIconSize;
  // Edge in pixels of thumbnails.
  int m_ThumbnailSize;
  // The program-wide debug-log switch.
  bool m_Debug;
  // Folder of the debug log; null until loaded. Owned (delete[]).
  WCHAR* m_DebugFolder;

  // The whole record into a settings file (an export): a file is the program's own, so no
  // value stored by another program is undone by it.
  void Export(CSettingsFile& file) const { Save(&file); }

 private:
  // Every value at once, over whatever is stored: only a settings file's export and the import
  // that replaces the whole configuration write a record whole (a writer of the registry names
  // the values it changed, see core/settings/OptionsPatch.h).
  friend void SaveAllOptions(CSettingsFile* file);
  // Writes all seven values (none left out for being at its default) to the settings file, or
  // without one to the registry, which is then flushed.
  void Save(CSettingsFile* file) const;
};

// The program's base options.
CBaseOptions& BaseOptions();
