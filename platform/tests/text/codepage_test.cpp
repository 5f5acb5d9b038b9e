#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text/wtext.h"

TEST(AnsiCodePage, AllBytesRoundTrip) {
  char bytes[256];
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
  WCHAR wide[256];
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes, 256, wide, 256), 256);
  // The 1252 characters that differ from Latin-1, and the undefined bytes kept as C1 controls.
  EXPECT_EQ(wide[0x80], 0x20AC);
  EXPECT_EQ(wide[0x81], 0x0081);
  EXPECT_EQ(wide[0x8A], 0x0160);
  EXPECT_EQ(wide[0x92], 0x2019);
  EXPECT_EQ(wide[0x99], 0x2122);
  EXPECT_EQ(wide[0x9F], 0x0178);
  EXPECT_EQ(wide[0xA0], 0x00A0);
  EXPECT_EQ(wide[0xE9], 0x00E9);
  EXPECT_EQ(wide[0xFF], 0x00FF);
  for (int i = 0; i < 256; ++i) {
    if (i < 0x80 || i >= 0xA0) {
      EXPECT_EQ(wide[i], i);
    }
  }

  char back[256];
  BOOL usedDefault = TRUE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 256, back, 256, nullptr, &usedDefault), 256);
  EXPECT_EQ(memcmp(bytes, back, 256), 0);
  EXPECT_FALSE(usedDefault);
  // 1252 by number and the thread's code page are the same table.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, wide, 256, back, 256, nullptr, nullptr), 256);
  EXPECT_EQ(WideCharToMultiByte(CP_THREAD_ACP, 0, wide, 256, back, 256, nullptr, nullptr), 256);
  EXPECT_EQ(memcmp(bytes, back, 256), 0);
}

TEST(AnsiCodePage, UnmappableCharactersBecomeTheDefault) {
  char out[16];
  BOOL usedDefault = FALSE;
  // U+0080 has no 1252 byte (0x80 is the euro sign); a surrogate pair is one character.
  const WCHAR text[] = u"a\u03a9\u0080\U0001F600b";
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 16, nullptr, &usedDefault), 6);
  EXPECT_STREQ(out, "a???b");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, out, 16, "#", &usedDefault), 6);
  EXPECT_STREQ(out, "a###b");
}

TEST(CodePages, SizingRules) {
  const char* src = "h\xc3\xa9llo";  // "héllo" in UTF-8
  WCHAR guard[12];
  for (WCHAR& w : guard) w = 0xA5A5;

  // -1 includes the terminator; 0 as output size asks for the size.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, nullptr, 0), 6);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, guard, 6), 6);
  EXPECT_EQ(std::u16string(guard), u"h\u00e9llo");
  EXPECT_EQ(guard[6], 0xA5A5);
  // An explicit length converts exactly that, without terminator.
  for (WCHAR& w : guard) w = 0xA5A5;
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, 3, guard, 12), 2);
  EXPECT_EQ(guard[2], 0xA5A5);

  // Too small: fails with ERROR_INSUFFICIENT_BUFFER and writes nothing past the buffer.
  for (WCHAR& w : guard) w = 0xA5A5;
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, src, -1, guard, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  for (int i = 4; i < 12; ++i) EXPECT_EQ(guard[i], 0xA5A5);

  char bytes[8];
  memset(bytes, 0x5A, sizeof bytes);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00e9llo", -1, nullptr, 0, nullptr, nullptr), 7);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00e9llo", -1, bytes, 6, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(bytes[6], 0x5A);

  // Invalid calls.
  struct Bad {
    UINT codePage;
    DWORD flags;
    const char* src;
    int srcCount;
    DWORD error;
  };
  const Bad bad[] = {
      {CP_UTF8, 0, src, 0, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, src, -2, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, nullptr, 3, ERROR_INVALID_PARAMETER},
      {437, 0, src, -1, ERROR_INVALID_PARAMETER},
      {CP_UTF8, MB_PRECOMPOSED, src, -1, ERROR_INVALID_FLAGS},
      {CP_ACP, 0x80000, src, -1, ERROR_INVALID_FLAGS},
  };
  for (const Bad& b : bad) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(b.codePage, b.flags, b.src, b.srcCount, guard, 12), 0);
    EXPECT_EQ(GetLastError(), b.error) << b.codePage << " " << b.flags << " " << b.srcCount;
  }
  BOOL used = FALSE;
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", -1, bytes, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, u"x", -1, bytes, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(Utf8, SurrogatePairsRoundTrip) {
  const std::string utf8 = "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbfZ";  // A é € U+1F600 U+10FFFF Z
  const std::u16string utf16 = u"A\u00e9\u20ac\U0001F600\U0010FFFFZ";
  EXPECT_EQ(nvtext::FromUtf8(utf8), utf16);
  EXPECT_EQ(nvtext::ToUtf8(utf16), utf8);
  EXPECT_EQ(nvtext::ToUtf8(utf16.c_str()), utf8);
  EXPECT_EQ(nvtext::ToUtf8(static_cast<const char16_t*>(nullptr)), "");

  WCHAR wide[16];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, wide, 16), 9);
  EXPECT_EQ(std::u16string(wide), utf16);
  char bytes[32];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, bytes, 32, nullptr, nullptr), 16);
  EXPECT_EQ(std::string(bytes), utf8);
}

TEST(Utf8, InvalidInputBecomesReplacementCharacters) {
  struct Case {
    const char* input;
    std::u16string expected;
  };
  const Case cases[] = {
      {"a\x80z", u"a\uFFFDz"},                          // lone continuation byte
      {"a\xe2\x82", u"a\uFFFD"},                        // sequence cut at the end: one replacement
      {"\xe2\x82z", u"\uFFFDz"},                        // ... or cut by another character
      {"\xc0\xaf", u"\uFFFD\uFFFD"},                    // overlong form
      {"\xe0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},          // overlong three-byte form
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},          // an encoded surrogate
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xf5\xff", u"\uFFFD\uFFFD"},                    // bytes that never occur
      {"\xf0\x9f\x98", u"\uFFFD"},                      // a four-byte form without its last byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nvtext::FromUtf8(c.input), c.expected) << c.input;
    WCHAR wide[16];
    int n = MultiByteToWideChar(CP_UTF8, 0, c.input, -1, wide, 16);
    EXPECT_EQ(std::u16string(wide, n > 0 ? n - 1 : 0), c.expected);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.input, -1, wide, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }

  // Lone surrogates in UTF-16 become U+FFFD, or fail when asked to.
  const WCHAR lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(nvtext::ToUtf8(lone), "a\xef\xbf\xbd" "b\xef\xbf\xbd");
  char bytes[16];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, bytes, 16, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, bytes, 16, nullptr, nullptr), 9);
}
