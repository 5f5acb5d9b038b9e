// Several values of one key written in one change: each is stored as RegSetValueExW would store
// it, the device's change counter moves once for all of them, and a batch with a bad value or
// for a deleted key changes nothing. (A store that refuses the change midway is in the failure
// tests.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/registry/change_stamp.h"
#include "platform/registry/registry.h"
#include "platform/registry/value_batch.h"
#include "platform/testing/testing.h"

namespace {

const DWORD kOne = 1;
const DWORD kFive = 5;
const WCHAR kStamp[] = u"2026/12/14 23:50:00";
const BYTE kBytes[] = {0, 1, 2, 0xFF};

nvreg::ValueWrite Dword(LPCWSTR name, const DWORD* v) {
  return {name, REG_DWORD, reinterpret_cast<const BYTE*>(v), 4};
}

nvreg::ValueWrite Text(LPCWSTR name, const WCHAR* text) {
  return {name, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * 2)};
}

HKEY Create(const std::u16string& path) {
  HKEY h = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  return h;
}

uint64_t Counter() {
  nvreg::ChangeStamp stamp;
  EXPECT_TRUE(nvreg::ReadChangeStamp(&stamp));
  return stamp.counter;
}

std::vector<BYTE> Data(HKEY h, LPCWSTR name, DWORD* type) {
  BYTE buffer[256];
  DWORD size = sizeof buffer;
  *type = REG_NONE;
  if (RegQueryValueExW(h, name, nullptr, type, buffer, &size) != ERROR_SUCCESS) return {};
  return std::vector<BYTE>(buffer, buffer + size);
}

std::vector<std::u16string> ValueNames(HKEY h) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    DWORD cch = 64;
    if (RegEnumValueW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  return names;
}

DWORD DwordOf(HKEY h, LPCWSTR name) {
  DWORD type = REG_NONE;
  std::vector<BYTE> data = Data(h, name, &type);
  DWORD v = 0;
  if (type == REG_DWORD && data.size() == 4) memcpy(&v, data.data(), 4);
  return v;
}

}  // namespace

// Whether this program had the key's values read before or not, the batch leaves them as the
// store holds them; an existing value keeps its place and the name it was made with.
TEST(ValueBatch, WritesEveryValueInOneChange) {
  for (bool readBefore : {false, true}) {
    SCOPED_TRACE(readBefore ? "values read before" : "values not read before");
    HKEY h = Create(readBefore ? u"Batch\\Read" : u"Batch\\Unread");
    const DWORD one = kOne;
    ASSERT_EQ(RegSetValueExW(h, u"Total", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    if (readBefore) {
      ASSERT_EQ(DwordOf(h, u"Total"), 1u);
    }
    const uint64_t before = Counter();
    const nvreg::ValueWrite values[] = {Text(u"LastAccess", kStamp), Dword(u"TOTAL", &kFive),
                                        {u"Raw", REG_BINARY, kBytes, sizeof kBytes}};
    SetLastError(0);
    ASSERT_EQ(nvreg::SetValues(h, values, 3), ERROR_SUCCESS);
    EXPECT_EQ(Counter(), before + 2) << "one change for all values";
    EXPECT_EQ(ValueNames(h), (std::vector<std::u16string>{u"Total", u"LastAccess", u"Raw"}));
    EXPECT_EQ(DwordOf(h, u"Total"), 5u);
    DWORD type = REG_NONE;
    std::vector<BYTE> text = Data(h, u"LastAccess", &type);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(text.size(), sizeof kStamp);
    EXPECT_EQ(Data(h, u"Raw", &type), std::vector<BYTE>(kBytes, kBytes + sizeof kBytes));
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    RegCloseKey(h);
  }
}

// A list rewritten whole: new values and the removal of those past its end in one change, so that
// no other program sees some of the list new and the rest old.
TEST(ValueBatch, RemovalsGoInTheSameChange) {
  for (bool readBefore : {false, true}) {
    SCOPED_TRACE(readBefore ? "values read before" : "values not read before");
    HKEY h = Create(readBefore ? u"Batch\\RemoveRead" : u"Batch\\RemoveUnread");
    for (LPCWSTR name : {u"WD001", u"WD002", u"WD003"})
      ASSERT_EQ(RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kOne), 4), ERROR_SUCCESS);
    if (readBefore) {
      ASSERT_EQ(DwordOf(h, u"WD003"), 1u);
    }
    const uint64_t before = Counter();
    nvreg::ValueWrite gone{u"wd002", REG_NONE, nullptr, 0};
    gone.remove = true;
    nvreg::ValueWrite missing{u"WD009", REG_NONE, nullptr, 0};
    missing.remove = true;
    const nvreg::ValueWrite values[] = {Dword(u"WD001", &kFive), gone, missing, Dword(u"WD003", &kFive)};
    ASSERT_EQ(nvreg::SetValues(h, values, 4), ERROR_SUCCESS);
    EXPECT_EQ(Counter(), before + 2) << "one change for all values";
    EXPECT_EQ(ValueNames(h), (std::vector<std::u16string>{u"WD001", u"WD003"}));
    EXPECT_EQ(DwordOf(h, u"WD003"), 5u);
    RegCloseKey(h);
    // Another handle (the store, not this process's cache) sees the same.
    HKEY again = Create(readBefore ? u"Batch\\RemoveRead" : u"Batch\\RemoveUnread");
    EXPECT_EQ(ValueNames(again), (std::vector<std::u16string>{u"WD001", u"WD003"}));
    RegCloseKey(again);
  }
}

TEST(ValueBatch, AnEmptyBatchChangesNothing) {
  HKEY h = Create(u"Batch\\Empty");
  const uint64_t before = Counter();
  EXPECT_EQ(nvreg::SetValues(h, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(Counter(), before);
  RegCloseKey(h);
}

TEST(ValueBatch, ABadValueLeavesEveryValueAsItWas) {
  const DWORD two = 2;
  const std::u16string longName(16384, u'n');
  struct Case {
    const char* what;
    nvreg::ValueWrite bad;
  };
  const Case cases[] = {
      {"a DWORD of three bytes", {u"Bad", REG_DWORD, reinterpret_cast<const BYTE*>(&two), 3}},
      {"data missing", {u"Bad", REG_BINARY, nullptr, 4}},
      {"a name too long", Dword(longName.c_str(), &two)},
  };
  HKEY h = Create(u"Batch\\Bad");
  ASSERT_EQ(RegSetValueExW(h, u"Total", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kOne), 4), ERROR_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = Counter();
    const nvreg::ValueWrite values[] = {Dword(u"Total", &two), c.bad};
    SetLastError(0);
    EXPECT_EQ(nvreg::SetValues(h, values, 2), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Counter(), before);
    EXPECT_EQ(DwordOf(h, u"Total"), 1u);
    EXPECT_EQ(ValueNames(h), std::vector<std::u16string>{u"Total"});
  }
  RegCloseKey(h);
}

TEST(ValueBatch, AKeyDeletedMeanwhileTakesNothing) {
  HKEY h = Create(u"Batch\\Gone");
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Batch\\Gone"), ERROR_SUCCESS);
  const nvreg::ValueWrite values[] = {Dword(u"Total", &kFive)};
  EXPECT_EQ(nvreg::SetValues(h, values, 1), ERROR_KEY_DELETED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_KEY_DELETED);
  RegCloseKey(h);
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Batch\\Gone", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
}
