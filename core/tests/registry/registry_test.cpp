// The registry helpers. Every test process starts with an empty device registry.
#include <gtest/gtest.h>

#include <string>

#include "core/registry/RegReadKey.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// A macro besides the array, because only literals can be joined to a subkey as in TEST_KEY
// u"\\Sub".
#define TEST_KEY NV_REGISTRY_KEY u"\\RegTest"
const WCHAR kKey[] = TEST_KEY;

// Writes a raw value, creating the key.
void PutRaw(LPCWSTR key, LPCWSTR name, DWORD type, const void* data, DWORD size) {
  HKEY hKey = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey,
                            &disposition),
            ERROR_SUCCESS);
  // The size is in bytes and goes through unchecked, so tests can store texts without a terminator
  // or with half a character, which the string writers would not produce.
  ASSERT_EQ(RegSetValueExW(hKey, name, 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(hKey);
}

// Reads a raw value: false when missing.
bool GetRaw(LPCWSTR key, LPCWSTR name, DWORD* type, std::string* bytes) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // Without a buffer the query gives just the type and the size. The string is then sized to fit
  // and a second query fetches the bytes, zeros and terminator included.
  LONG rc = RegQueryValueExW(hKey, name, nullptr, type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    bytes->assign(size, '\0');
    rc = RegQueryValueExW(hKey, name, nullptr, type, reinterpret_cast<BYTE*>(bytes->data()),
                          &size);
  }
  RegCloseKey(hKey);
  return rc == ERROR_SUCCESS;
}

// Opening never creates a key, so the check does not disturb what it looks for.
bool KeyExists(LPCWSTR key) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  RegCloseKey(hKey);
  return true;
}

}  // namespace

TEST(Registry, ReadDwordAcceptsOnlyFourByteDwords) {
  // An arbitrary value that must survive each failed read below.
  DWORD value = 77;
  EXPECT_FALSE(RegReadDword(HKEY_CURRENT_USER, kKey, u"Missing", &value));  // no key

  DWORD five = 5;
  PutRaw(kKey, u"Good", REG_DWORD, &five, 4);
  // "5" with its terminator also takes four bytes, as does the binary value below. The size is
  // right in both, so the type alone must make the read fail.
  PutRaw(kKey, u"Text", REG_SZ, u"5", 4);
  PutRaw(kKey, u"Binary", REG_BINARY, &five, 4);
  // The key exists by now, unlike at the first read, so this is the case of a missing value in an
  // existing key.
  EXPECT_FALSE(RegReadDword(HKEY_CURRENT_USER, kKey, u"Missing", &value));
  EXPECT_FALSE(RegReadDword(HKEY_CURRENT_USER, kKey, u"Text", &value));
  EXPECT_FALSE(RegReadDword(HKEY_CURRENT_USER, kKey, u"Binary", &value));
  EXPECT_EQ(value, 77u);  // failures leave the output alone
  // Stored as "Good": value names are matched without regard to case.
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, kKey, u"good", &value));
  EXPECT_EQ(value, 5u);
}

TEST(Registry, ReadString) {
  PutRaw(kKey, u"Empty", REG_SZ, u"", 2);
  // Seven characters and the terminator, two bytes each, make 16.
  PutRaw(kKey, u"Name", REG_SZ, u"Nimbova", 16);
  std::u16string longText(700, u'q');
  PutRaw(kKey, u"Long", REG_SZ, longText.c_str(), static_cast<DWORD>((longText.size() + 1) * 2));
  // Stored without its terminator: the zero-filled buffer still ends the text.
  PutRaw(kKey, u"NoTerminator", REG_SZ, u"abc", 6);
  PutRaw(kKey, u"ZeroBytes", REG_SZ, u"", 0);
  // Half a character gives a successful read of an empty text, not a failure.
  PutRaw(kKey, u"OneByte", REG_SZ, "a", 1);
  DWORD one = 1;
  PutRaw(kKey, u"Number", REG_DWORD, &one, 4);
  // Around the first buffer a read tries (256 characters): with and without the terminator.
  const std::u16string fits(255, u'f'), full(256, u'g'), over(257, u'h');
  // 255 characters and the terminator fill 256 places, or 512 bytes, exactly.
  PutRaw(kKey, u"Fits", REG_SZ, fits.c_str(), 512);
  // Also 512 bytes, but all of them text, so the buffer has no zero left to end it. The read must
  // neither lose the last character nor run past the end.
  PutRaw(kKey, u"FullNoTerminator", REG_SZ, full.c_str(), 512);
  // With its terminator this takes 514 bytes, one character more than the first buffer holds, so a
  // larger one is needed.
  PutRaw(kKey, u"Full", REG_SZ, full.c_str(), 514);
  PutRaw(kKey, u"Over", REG_SZ, over.c_str(), 516);

  struct Case {
    const char16_t* name;
    bool ok;
    std::u16string text;
  } cases[] = {
      {u"Empty", true, u""},
      {u"Name", true, u"Nimbova"},
      {u"Long", true, longText},
      {u"NoTerminator", true, u"abc"},
      {u"ZeroBytes", true, u""},
      {u"OneByte", true, u""},
      {u"Fits", true, fits},
      {u"FullNoTerminator", true, full},
      {u"Full", true, full},
      {u"Over", true, over},
      {u"Number", false, u""},
      {u"Missing", false, u""},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that the output is replaced. A failed string read clears it,
    // whereas a failed RegReadDword leaves its output alone.
    std::u16string text = u"left over";
    bool ok = RegReadString(HKEY_CURRENT_USER, kKey, c.name, &text);
    EXPECT_EQ(ok, c.ok) << nvtext::ToUtf8(c.name);
    if (c.ok) {
      EXPECT_EQ(text, c.text) << nvtext::ToUtf8(c.name);
    } else {
      EXPECT_EQ(text, u"") << nvtext::ToUtf8(c.name);
    }
  }
  std::u16string text = u"left over";
  EXPECT_FALSE(RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\NoSuchKey", u"Name", &text));
  EXPECT_EQ(text, u"");
}

// A key held open reads every value as the one-value helper does: the callers that moved to it
// must not see other texts, other failures or left-over text.
TEST(Registry, OpenKeyReadsAsReadString) {
  PutRaw(kKey, u"Empty", REG_SZ, u"", 2);
  PutRaw(kKey, u"Name", REG_SZ, u"Nimbova", 16);
  std::u16string longText(1500, u'q');
  PutRaw(kKey, u"Long", REG_SZ, longText.c_str(), static_cast<DWORD>((longText.size() + 1) * 2));
  PutRaw(kKey, u"NoTerminator", REG_SZ, u"abc", 6);
  // Three bytes are one whole character and half of another.
  PutRaw(kKey, u"OddBytes", REG_SZ, "ab\0c", 3);
  PutRaw(kKey, u"ZeroBytes", REG_SZ, u"", 0);
  // Six characters, one of them a zero in the middle, and the terminator make 14 bytes. Both
  // readers must agree on where such a text ends.
  PutRaw(kKey, u"Inner", REG_SZ, u"in\0ner", 14);
  DWORD one = 1;
  PutRaw(kKey, u"Number", REG_DWORD, &one, 4);

  CRegReadKey key(HKEY_CURRENT_USER, kKey);
  // "Name" comes again at the end, after long, odd and failed reads, to show that the open key
  // carries nothing over from one read to the next.
  for (LPCWSTR name : {u"Empty", u"Name", u"Long", u"NoTerminator", u"OddBytes", u"ZeroBytes",
                       u"Inner", u"Number", u"Missing", u"Name"}) {
    std::u16string expected = u"left over", text = u"left over";
    // The expected result comes from RegReadString, not from fixed texts, so a change in its
    // behaviour has to be made in CRegReadKey too.
    const bool expectedOk = RegReadString(HKEY_CURRENT_USER, kKey, name, &expected);
    EXPECT_EQ(key.ReadString(name, &text), expectedOk) << nvtext::ToUtf8(name);
    EXPECT_EQ(text, expected) << nvtext::ToUtf8(name);
  }

  for (LPCWSTR path : {static_cast<LPCWSTR>(NV_REGISTRY_KEY u"\\NoSuchKey"),
                       static_cast<LPCWSTR>(nullptr)}) {
    // Constructing on a key that does not exist, or on a null path, is allowed. The failure shows
    // at each read, which also clears the text.
    CRegReadKey missing(HKEY_CURRENT_USER, path);
    std::u16string text = u"left over";
    EXPECT_FALSE(missing.ReadString(u"Name", &text));
    EXPECT_EQ(text, u"");
    EXPECT_FALSE(missing.ReadString(u"Name", &text));
  }
}

TEST(Registry, WritersNeedTheKeyUnlessTheyCreateIt) {
  EXPECT_FALSE(RegWriteDword(HKEY_CURRENT_USER, kKey, u"D", 1));
  EXPECT_FALSE(RegWriteString(HKEY_CURRENT_USER, kKey, u"S", u"x"));
  // The refused writes must not have left an empty key behind.
  EXPECT_FALSE(KeyExists(kKey));

  EXPECT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, kKey, u"D", 0xA1B2C3D4u));
  EXPECT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, TEST_KEY u"\\Sub", u"S", u"hello"));
  // The same plain writer works now that the key exists.
  EXPECT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kKey, u"D2", 2));
  EXPECT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, u"S2", u""));

  DWORD type = 0;
  std::string bytes;
  ASSERT_TRUE(GetRaw(kKey, u"D", &type, &bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // The lowest byte comes first. The length is given here and below because a zero byte would
  // otherwise end the expected string early.
  EXPECT_EQ(bytes, std::string("\xD4\xC3\xB2\xA1", 4));
  ASSERT_TRUE(GetRaw(TEST_KEY u"\\Sub", u"S", &type, &bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(bytes, std::string("h\0e\0l\0l\0o\0\0\0", 12));  // terminator included
  ASSERT_TRUE(GetRaw(kKey, u"S2", &type, &bytes));
  // An empty text is stored as its two-byte terminator, not as zero bytes.
  EXPECT_EQ(bytes, std::string("\0\0", 2));

  // A null text is refused by both writers even though the key exists, and nothing is stored under
  // the name.
  EXPECT_FALSE(RegWriteString(HKEY_CURRENT_USER, kKey, u"Null", nullptr));
  EXPECT_FALSE(RegWriteStringCreateKey(HKEY_CURRENT_USER, kKey, u"Null", nullptr));
  EXPECT_FALSE(GetRaw(kKey, u"Null", &type, &bytes));
}

TEST(Registry, DeleteValueByName) {
  EXPECT_FALSE(RegDeleteValueByName(HKEY_CURRENT_USER, kKey, u"V"));  // no key
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, kKey, u"V", 1));
  // V exists at this point, so these two fail because of the empty and the null name. The
  // successful delete that follows shows that V was left in place.
  EXPECT_FALSE(RegDeleteValueByName(HKEY_CURRENT_USER, kKey, u""));
  EXPECT_FALSE(RegDeleteValueByName(HKEY_CURRENT_USER, kKey, nullptr));
  EXPECT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, kKey, u"V"));
  DWORD value = 0;
  EXPECT_FALSE(RegReadDword(HKEY_CURRENT_USER, kKey, u"V", &value));
  // A second delete fails, so true means that a value was really removed.
  EXPECT_FALSE(RegDeleteValueByName(HKEY_CURRENT_USER, kKey, u"V"));
}

TEST(Registry, UserHelpersUseTheCurrentUserAndCreateKeys) {
  // Neither level exists yet; one write has to create both.
  const WCHAR key[] = NV_REGISTRY_KEY u"\\Fresh\\Deeper";
  EXPECT_TRUE(RegWriteUserDword(nullptr, key, u"Count", 12));
  DWORD value = 0;
  EXPECT_TRUE(RegReadUserDword(nullptr, key, u"Count", &value));
  EXPECT_EQ(value, 12u);
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, key, u"Count", &value));
  // The value went to the current user's hive alone, so the machine's hive has nothing under the
  // same path.
  EXPECT_FALSE(RegReadDword(HKEY_LOCAL_MACHINE, key, u"Count", &value));
  // Into the existing key, a second write replaces the value.
  EXPECT_TRUE(RegWriteUserDword(nullptr, key, u"Count", 13));
  EXPECT_TRUE(RegReadUserDword(nullptr, key, u"Count", &value));
  EXPECT_EQ(value, 13u);

  const WCHAR other[] = NV_REGISTRY_KEY u"\\Other";
  // The null text has to be refused before the key is created, as the next check finds no key.
  EXPECT_FALSE(RegWriteUserString(nullptr, other, u"Name", nullptr));
  EXPECT_FALSE(KeyExists(other));
  EXPECT_TRUE(RegWriteUserString(nullptr, other, u"Name", u"value"));
  std::u16string text;
  ASSERT_TRUE(RegReadUserString(nullptr, other, u"Name", &text));
  EXPECT_EQ(text, u"value");
}
