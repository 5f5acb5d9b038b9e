// Registry value descriptors: a value name with its default, so that a record can name its
// values once and read each with its default in one call. A missing value reads as the
// default. The names are owned and given once (CRegValue::SetName).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/base/types.h"

class CRegKeyReader;
class CSettingsFile;

class CRegValue {
 public:
  CRegValue() = default;
  CRegValue(const CRegValue&) = delete;
  CRegValue& operator=(const CRegValue&) = delete;

  // Gives the descriptor a copy of the name when it has none; a name already set is kept.
  void SetName(LPCWSTR name);
  void FreeName();
  LPCWSTR GetName() const { return m_Name.get(); }

 protected:
  std::unique_ptr<WCHAR[]> m_Name;
};

// A REG_DWORD value read as an int.
class CRegDwordValue : public CRegValue {
 public:
  CRegDwordValue() : m_Default(0) {}
  void SetDefault(int value) { m_Default = value; }
  int GetDefault() const { return m_Default; }

  // Reads the value from the key (HKEY_CURRENT_USER; the source as for every option record).
  // A missing value gives the default and sets *defaultUsed (when asked for). True when the
  // value was stored.
  [[nodiscard]] bool Load(CSettingsFile* source, LPCWSTR keyPath, int* value,
                          bool* defaultUsed = nullptr) const;
  // The same through a key that is already open.
  [[nodiscard]] bool Load(CRegKeyReader& reader, int* value, bool* defaultUsed = nullptr) const;
  // Writes the value (HKEY_CURRENT_USER, the key created when missing). Without force, a value
  // equal to the default is deleted instead. True when the write (or delete) succeeded.
  [[nodiscard]] bool Save(bool force, LPCWSTR keyPath, int value) const;

 private:
  int m_Default;
};

// A REG_SZ value.
class CRegStringValue : public CRegValue {
 public:
  // Keeps a copy of the default (null: none).
  void SetDefault(LPCWSTR text);
  LPCWSTR GetDefault() const { return m_Default.get(); }
  // The stored text (or the default when the value is missing, setting *defaultUsed); nothing
  // when neither exists.
  [[nodiscard]] std::optional<std::u16string> Load(LPCWSTR keyPath,
                                                   bool* defaultUsed = nullptr) const;
  // Writes the text (the key created when missing). Without force, a text equal to the default
  // (or none) deletes the value instead. True when the write (or delete) succeeded.
  [[nodiscard]] bool Save(bool force, LPCWSTR keyPath, LPCWSTR text) const;
  // Frees the name and the default.
  void Free();

 private:
  std::unique_ptr<WCHAR[]> m_Default;
};

// A double stored as "%lf" text.
class CRegDoubleValue : public CRegValue {
 public:
  CRegDoubleValue() : m_Default(0.0) {}
  void SetDefault(double value) { m_Default = value; }
  double GetDefault() const { return m_Default; }

  // A missing value gives the default and sets *defaultUsed; a text that does not read as a
  // number leaves *value unchanged (and clears *defaultUsed). True when a number was read.
  [[nodiscard]] bool Load(LPCWSTR keyPath, double* value, bool* defaultUsed = nullptr) const;
  [[nodiscard]] bool Load(CRegKeyReader& reader, double* value,
                          bool* defaultUsed = nullptr) const;

 private:
  double m_Default;
};

// Stores a DWORD through its descriptor: a settings file always gets the value, while the
// registry holds it only when it differs from the descriptor's default (a value at its default
// is removed, so a later change of the default reaches it). True when stored or removed.
[[nodiscard]] bool SaveDwordSetting(const CRegDwordValue& descriptor, CSettingsFile* file,
                                    LPCWSTR keyPath, int value);
