// CSettingsFile: a text file that mirrors part of HKEY_CURRENT_USER, so that option, location
// and map records can be moved between devices. Each registry key path is a section line
// "[KEY\PATH]" and each value a line "NAME=value" below it; section and value names are kept
// upper-cased (registry names ignore case), sections and values in ascending order of their
// names. A DWORD is stored as signed decimal text, so values from 0x80000000 up read back to the
// same 32 bits. The file is written as UTF-8 without a byte-order mark, lines ending with a line
// feed; it is read also with a UTF-8 or UTF-16 byte-order mark, with CR or CR LF line ends and
// with blanks around a section line.
//
// A file is opened either for reading (parsed at once) or for writing (written when the object
// is closed or destroyed); reads of a write-mode file and writes to a read-mode file fail
// without effect. A file is written whole or not at all: the text goes to a new file beside it
// that takes its name only once every byte is on the card, so a full card leaves no file cut
// short, and an older file of the name stays as it was. Lines are read whole at any length,
// and a value holding a line break or another control character is written escaped (on a line
// "NAME*=..."), so whatever the program writes reads back identical and no value can make lines
// of its own.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

class CSettingsFile {
 public:
  // kCollect keeps what is written in memory, in the order written, for a caller that stores
  // some of it elsewhere (an import stores only the values its file holds); it writes no file
  // and reads nothing.
  enum Mode { kRead = 0, kWrite = 1, kCollect = 2 };
  // One value written to a kCollect file, as its writer named it.
  struct CollectedValue {
    std::u16string keyPath;
    std::u16string name;
    bool isNumber;
    DWORD number;
    std::u16string text;
  };

  // In read mode the file is parsed now; a file that does not open leaves no values.
  CSettingsFile(LPCWSTR path, Mode mode);
  ~CSettingsFile();
  CSettingsFile(const CSettingsFile&) = delete;
  CSettingsFile& operator=(const CSettingsFile&) = delete;

  // In write mode, writes the file (once); then forgets the path and every value. True when the
  // file was written whole (always in read mode); false when nothing was written, with the
  // reason in WriteError. A writer that tells the person the file was saved asks this first:
  // the destructor closes too, but nobody hears how that went.
  [[nodiscard]] bool Close();
  // Why the write failed (ERROR_DISK_FULL for a full card), or ERROR_SUCCESS.
  [[nodiscard]] DWORD WriteError() const { return m_WriteError; }

  [[nodiscard]] bool IsReadMode() const { return m_Mode == kRead; }
  [[nodiscard]] bool IsCollecting() const { return m_Mode == kCollect; }
  // Whether the file holds any section: a file that could not be read, or was empty, holds none.
  [[nodiscard]] bool HasValues() const { return !m_Index.empty(); }
  // Read mode: whether the file was read to its end (it exists and could be read, whatever it
  // holds).
  [[nodiscard]] bool WasRead() const { return m_WasRead; }
  // Whether the file holds a section of the key path (names compared without regard to case).
  [[nodiscard]] bool HasSection(LPCWSTR keyPath) const;

  // Read mode only: the value (names compared without regard to case). False, *out untouched,
  // when it is missing.
  [[nodiscard]] bool GetString(LPCWSTR keyPath, LPCWSTR name, std::u16string* out) const;
  // Read mode only: the value scanned as a decimal number (ParseDword); false, *out untouched,
  // when it is missing or holds no number or one beyond 32 bits.
  [[nodiscard]] bool GetDword(LPCWSTR keyPath, LPCWSTR name, DWORD* out) const;
  // Write mode only: sets the value, replacing one of the same name; the section is made when
  // missing. False in read mode or for a missing key path, name or text.
  [[nodiscard]] bool SetString(LPCWSTR keyPath, LPCWSTR name, LPCWSTR text);
  [[nodiscard]] bool SetDword(LPCWSTR keyPath, LPCWSTR name, DWORD value);
  // kCollect only: every value written, in order (a value written twice is listed twice).
  [[nodiscard]] const std::vector<CollectedValue>& Collected() const { return m_Collected; }

 private:
  // A section's values by upper-cased name, kept in name order for the write.
  using Entries = std::map<std::u16string, std::u16string>;
  struct Section {
    std::u16string name;
    Entries entries;
  };

  void Parse();
  void ParseLine(std::u16string_view line, Section** current, bool* stop);
  [[nodiscard]] bool Write();
  // A new section in name order, after any of the same name (a file may repeat one; lookups
  // then see the first).
  Section* AddSection(const std::u16string& upperName);
  const Section* FindSection(const std::u16string& upperName) const;
  static void SetEntry(Section* section, const std::u16string& upperName, const std::u16string& value);
  const std::u16string* FindValue(LPCWSTR keyPath, LPCWSTR name) const;

  std::u16string m_Path;
  Mode m_Mode;
  bool m_Closed;
  bool m_WasRead = false;
  bool m_Written = false;
  DWORD m_WriteError = ERROR_SUCCESS;
  // Sections as they were made (their places never move), and an index of them by name in the
  // order they are written: a file of a hundred thousand values parses and writes in time that
  // grows with its size, not its square.
  std::deque<Section> m_Sections;
  std::multimap<std::u16string, Section*> m_Index;
  std::vector<CollectedValue> m_Collected;
};
