// CRegKeyReader: reads many values of one key while the key stays open, instead of opening the
// key again for every value. A location loads dozens of values from its key; each open walks
// the key path anew. With a settings source (the settings program's file) the reads go through
// the option wrappers, so that the values come from that source as with the single-value
// helpers of Registry.h.
//
// A snapshot reader takes all values of the key in one pass when it opens; that suits keys
// read for many value names of which few are stored (a map's key). Values read from a snapshot
// are those the key held when it opened.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

class CSettingsFile;

class CRegKeyReader {
 public:
  // Opens HKEY_CURRENT_USER\keyPath for reading. A key that does not open reads as a key
  // without values.
  CRegKeyReader(CSettingsFile* source, LPCWSTR keyPath, bool snapshot = false);
  ~CRegKeyReader();
  CRegKeyReader(const CRegKeyReader&) = delete;
  CRegKeyReader& operator=(const CRegKeyReader&) = delete;

  // Whether the key (with a settings source, its section) is there at all.
  [[nodiscard]] static bool KeyExists(CSettingsFile* source, LPCWSTR keyPath);

  // True only for a REG_DWORD of 4 bytes.
  [[nodiscard]] bool ReadDword(LPCWSTR name, DWORD* value);
  // A REG_SZ value up to its first NUL; an empty REG_SZ is an empty text. Nothing when the
  // value is missing or of another type.
  [[nodiscard]] std::optional<std::u16string> ReadString(LPCWSTR name);

 private:
  struct Value {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // Type and bytes of the value; false when it is missing.
  bool Query(LPCWSTR name, DWORD* type, std::vector<BYTE>* data);
  void TakeSnapshot();

  CSettingsFile* m_Source;
  std::u16string m_KeyPath;
  HKEY m_Key;
  bool m_Snapshot;
  std::vector<Value> m_Values;
};
