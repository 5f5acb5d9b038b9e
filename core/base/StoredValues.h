// A stored record's values, declared once. Every option record keeps its values in the product
// key (or in a settings file the settings program reads or writes); without one table a value's
// name and default get written again in the registry load, the settings-file load, the save and
// the setter, and drift apart. A record lists its number values here once, each with its key,
// name, member, default and range; its load, save and setters walk that table.
//
// The range guards the programs that compute with a stored value: a registry or a settings file
// may hold anything (a file may be sent by anyone), and a count or size far outside what the
// settings pages offer overflows the arithmetic of its readers. A value outside its range is
// replaced (by the default, or clamped where the record always clamped) and one line is logged.
#pragma once

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"

class CSettingsFile;

// What a value outside its range becomes.
enum class StoredOutside {
  kDefault,  // the default
  kClamp,    // the nearer end of the range
  kRaise,    // below the range the lower end; above it the default
};

// How the stored DWORD is taken.
enum class StoredKind {
  kFlag,   // 0 is false, anything else true
  kInt,    // a signed 32-bit number
  kDword,  // an unsigned 32-bit number
};

// One number value of a record, apart from its member.
struct CStoredNumber {
  LPCWSTR key;
  LPCWSTR name;
  StoredKind kind;
  long long defaultValue;
  long long minimum;
  long long maximum;
  StoredOutside outside;
  // A default that depends on the device (the screen's DPI); null when defaultValue holds.
  long long (*computedDefault)();

  [[nodiscard]] long long Default() const {
    return computedDefault ? computedDefault() : defaultValue;
  }
  // The stored value through the range; the default when it is not stored (*stored false).
  // Quiet: no line for a value outside the range (a reader that asks again and again).
  [[nodiscard]] long long Read(CSettingsFile* source, bool* stored = nullptr, bool quiet = false) const;
  // The value as the range lets it stand (logged when it was outside).
  [[nodiscard]] long long Checked(long long value) const;
  // The same without the line.
  [[nodiscard]] long long Within(long long value) const;
  [[nodiscard]] bool Write(CSettingsFile* file, long long value) const;
};

// A change of stored option values, by name: what one writer changed and nothing else. A
// program holds its copy of a record from the moment it loaded it; another program (or the
// person on a settings page) may have stored other values since. A writer that put back its
// whole copy would undo them, so it names the values it changed here, and the store
// (StoreOptionsPatch) writes just those over what is stored now, in one registry change. A
// value made of bits (UpdateType, GPSOptions, Options, SLViewSettings) is changed bit by bit over
// the stored word, never written from the writer's copy of the word.
class COptionsPatch {
 public:
  enum class Kind { kNumber, kText, kRemove, kBits };
  struct Change {
    std::u16string key;
    std::u16string name;
    Kind kind;
    DWORD number;  // kNumber
    DWORD set;     // kBits: bits set, then
    DWORD clear;   //        bits cleared (a bit in both is set)
    DWORD base;    // kBits: the word taken when none is stored
    bool zeroIsBase;  // kBits: a stored 0 stands for `base` too (as its readers take it)
    std::u16string text;  // kText
  };

  void Number(LPCWSTR key, LPCWSTR name, DWORD value);
  void Text(LPCWSTR key, LPCWSTR name, LPCWSTR text);
  void Remove(LPCWSTR key, LPCWSTR name);
  // Bits of a word set (on) or cleared; `base` is the word a missing value stands for (and a
  // stored 0 with zeroIsBase).
  void Bits(LPCWSTR key, LPCWSTR name, DWORD bits, bool on, DWORD base = 0,
            bool zeroIsBase = false);
  // The changes of another patch after this one's.
  void Append(const COptionsPatch& other);

  [[nodiscard]] bool IsEmpty() const { return m_Changes.empty(); }
  [[nodiscard]] const std::vector<Change>& Changes() const { return m_Changes; }

 private:
  std::vector<Change> m_Changes;
};

// The ranges of a stored position (degrees), elevation (metres, either way: deeper than any
// trench or higher than any summit is no place) and time-zone offset (hours).
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;
constexpr double kMaxElevation = 100000.0;
constexpr double kMaxTimezoneHours = 14.0;

// A value of a range-checked real number (a position, a time-zone offset) outside its range or
// not a number takes the default, with one log line naming the value. True when it was inside.
[[nodiscard]] bool CheckStoredReal(LPCWSTR name, double minimum, double maximum,
                                   double defaultValue, double* value);

// The table of one record: its number values with their members.
template <class Record>
class CStoredTable {
 public:
  struct Entry {
    CStoredNumber value;
    bool Record::*flag;
    int Record::*number;
    DWORD Record::*word;
    // A flag kept in a byte, as the download options keep theirs.
    BYTE Record::*byteFlag;
  };

  static Entry Flag(LPCWSTR key, LPCWSTR name, bool Record::*member, bool defaultValue) {
    return {{key, name, StoredKind::kFlag, defaultValue ? 1 : 0, 0, 1, StoredOutside::kDefault,
             nullptr},
            member, nullptr, nullptr, nullptr};
  }
  static Entry ByteFlag(LPCWSTR key, LPCWSTR name, BYTE Record::*member, bool defaultValue) {
    return {{key, name, StoredKind::kFlag, defaultValue ? 1 : 0, 0, 1, StoredOutside::kDefault,
             nullptr},
            nullptr, nullptr, nullptr, member};
  }
  static Entry Int(LPCWSTR key, LPCWSTR name, int Record::*member, int defaultValue,
                   int minimum = INT_MIN, int maximum = INT_MAX,
                   StoredOutside outside = StoredOutside::kDefault,
                   long long (*computedDefault)() = nullptr) {
    return {{key, name, StoredKind::kInt, defaultValue, minimum, maximum, outside,
             computedDefault},
            nullptr, member, nullptr, nullptr};
  }
  // An int member whose stored value is taken unsigned (a negative one is far above the range).
  static Entry UnsignedInt(LPCWSTR key, LPCWSTR name, int Record::*member, int defaultValue,
                           int minimum, int maximum, StoredOutside outside) {
    return {{key, name, StoredKind::kDword, defaultValue, minimum, maximum, outside, nullptr},
            nullptr, member, nullptr, nullptr};
  }
  static Entry Dword(LPCWSTR key, LPCWSTR name, DWORD Record::*member, DWORD defaultValue,
                     DWORD minimum = 0, DWORD maximum = 0xFFFFFFFFu,
                     StoredOutside outside = StoredOutside::kDefault) {
    return {{key, name, StoredKind::kDword, defaultValue, minimum, maximum, outside, nullptr},
            nullptr, nullptr, member, nullptr};
  }

  explicit CStoredTable(std::vector<Entry> entries) : m_Entries(std::move(entries)) {}

  [[nodiscard]] const std::vector<Entry>& Entries() const { return m_Entries; }

  // Every value from the settings file, or without one from the registry. A value not stored
  // takes its default, or with keepMissing leaves the member as it is.
  void Load(Record* record, CSettingsFile* source, bool keepMissing = false) const {
    for (const Entry& entry : m_Entries) {
      bool stored = false;
      const long long value = entry.value.Read(source, &stored);
      if (stored || !keepMissing) Assign(record, entry, value);
    }
  }
  // Every value to the settings file, or without one to the registry.
  void Save(const Record& record, CSettingsFile* file) const {
    for (const Entry& entry : m_Entries) (void)entry.value.Write(file, Get(record, entry));
  }
  // Every member back to its default.
  void SetDefaults(Record* record) const {
    for (const Entry& entry : m_Entries) Assign(record, entry, entry.value.Default());
  }
  // The value as stored: flags 0 or 1.
  [[nodiscard]] static long long Get(const Record& record, const Entry& entry) {
    if (entry.flag) return (record.*entry.flag) ? 1 : 0;
    if (entry.byteFlag) return (record.*entry.byteFlag) ? 1 : 0;
    if (entry.number) return record.*entry.number;
    return record.*entry.word;
  }
  // A setter's half: keeps the value in the member and names it in the patch (the caller
  // stores the patch). False when the member is not in the table.
  template <class Member>
  bool Change(Record* record, Member Record::*member, Member value, COptionsPatch* patch) const {
    for (const Entry& entry : m_Entries) {
      if (!Is(entry, member)) continue;
      record->*member = value;
      patch->Number(entry.value.key, entry.value.name, (DWORD)Get(*record, entry));
      return true;
    }
    return false;
  }
  // One member's value from the settings file or the registry, through its default and range
  // (quiet: without a line for a value outside it); 0 when the member is not in the table.
  template <class Member>
  [[nodiscard]] long long Read(Member Record::*member, CSettingsFile* source, bool quiet = false) const {
    for (const Entry& entry : m_Entries) {
      if (Is(entry, member)) return entry.value.Read(source, nullptr, quiet);
    }
    return 0;
  }
  // The value name of a member; null when the member is not in the table.
  template <class Member>
  [[nodiscard]] LPCWSTR NameOf(Member Record::*member) const {
    for (const Entry& entry : m_Entries) {
      if (Is(entry, member)) return entry.value.name;
    }
    return nullptr;
  }
 private:
  static void Assign(Record* record, const Entry& entry, long long value) {
    if (entry.flag) record->*entry.flag = value != 0;
    if (entry.number) record->*entry.number = (int)value;
    if (entry.word) record->*entry.word = (DWORD)value;
    if (entry.byteFlag) record->*entry.byteFlag = value != 0 ? 1 : 0;
  }
  static bool Is(const Entry& entry, bool Record::*member) { return entry.flag == member; }
  static bool Is(const Entry& entry, int Record::*member) { return entry.number == member; }
  static bool Is(const Entry& entry, DWORD Record::*member) { return entry.word == member; }
  static bool Is(const Entry& entry, BYTE Record::*member) { return entry.byteFlag == member; }

  std::vector<Entry> m_Entries;
};
