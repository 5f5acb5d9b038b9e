// The page as the download reads it: bytes read into its room become one character each where
// they lie, whatever the sizes of the reads and however the room grows between them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fetch/download/PageChars.h"
#include "fetch/download/PageText.h"

namespace {

// Every value but zero, those above 127 among them.
unsigned char ByteAt(size_t i) { return (unsigned char)(1 + (i * 7 + i / 256) % 255); }

// Reads of the given sizes, the room grown before each as the download grows it: to the read's
// end, plus `spare` characters.
std::u16string ReadInPieces(const std::vector<size_t>& reads, size_t spare) {
  CPageChars page;
  size_t total = 0;
  for (size_t n : reads) {
    if (!page.Reserve(total + n + spare)) return u"(no memory)";
    unsigned char* place = static_cast<unsigned char*>(page.ReadPlace());
    for (size_t k = 0; k < n; ++k) place[k] = ByteAt(total + k);
    page.Append(n);
    total += n;
  }
  std::unique_ptr<WCHAR[]> chars(page.Release());
  EXPECT_EQ(page.size(), 0u);
  EXPECT_EQ(page.data(), nullptr);
  return std::u16string(chars.get());
}

std::u16string Expected(size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s += (char16_t)ByteAt(i);
  return s;
}

TEST(PageChars, ReadsOfEverySizeBecomeOneCharacterPerByte) {
  // No zero byte among them, so that the terminated text shows the whole page.
  for (size_t i = 0; i < 70000; ++i) ASSERT_NE(ByteAt(i), 0) << i;
  const std::vector<std::vector<size_t>> cases = {
      {1},          {15},         {16},        {17},         {31},   {32},
      {33},         {63},         {64},        {65},         {51200}, {51237},
      {1, 1, 1},    {16, 16, 1},  {33, 31, 65}, {16384, 16384, 16384, 2048},
      {1000, 1, 7000, 32, 31},
  };
  for (size_t spare : {0u, 1024u}) {
    for (const auto& reads : cases) {
      size_t total = 0;
      for (size_t n : reads) total += n;
      SCOPED_TRACE(::testing::Message() << "reads " << reads.size() << " total " << total << " spare " << spare);
      EXPECT_EQ(ReadInPieces(reads, spare), Expected(total));
    }
  }
}

TEST(PageChars, AnEmptyPageIsAnEmptyTerminatedText) {
  CPageChars never;
  std::unique_ptr<WCHAR[]> a(never.Release());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], 0);

  CPageChars reserved;
  ASSERT_TRUE(reserved.Reserve(100));
  reserved.Append(0);
  std::unique_ptr<WCHAR[]> b(reserved.Release());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[0], 0);
}

// A page of unknown length asks for a little more room at each read; were the room to grow by
// as little, a page near the limit would be copied hundreds of times over.
TEST(PageChars, RoomAskedForALittleAtATimeGrowsByHalf) {
  CPageChars page;
  ASSERT_TRUE(page.Reserve(8192));
  EXPECT_EQ(page.room(), 8192u);  // the first room is what was asked for: an announced length
  ASSERT_TRUE(page.Reserve(8193));
  EXPECT_EQ(page.room(), 12288u);
  ASSERT_TRUE(page.Reserve(100000));
  EXPECT_EQ(page.room(), 100000u);  // more than half as much again is taken as asked
  EXPECT_TRUE(page.Reserve(50));
  EXPECT_EQ(page.room(), 100000u);
  // Near a page's limit it grows no further than the limit.
  ASSERT_TRUE(page.Reserve(100001, 120000));
  EXPECT_EQ(page.room(), 120000u);
  ASSERT_TRUE(page.Reserve(130000, 120000));
  EXPECT_EQ(page.room(), 130000u);  // what is asked for is given
}

}  // namespace

// A page's bytes become letters by the charset its Content-Type names; JSON and pages without a
// type are UTF-8 when their bytes are, and bytes that are not stay one letter each.
TEST(PageText, IsDecodedByItsCharset) {
  const std::string utf8 = "{\"name\":\"K\xC3\xB3pavogur\"}";
  const std::string latin = "K\xF3pavogur";
  const struct {
    const std::string* bytes;
    const char16_t* contentType;
    const char16_t* text;
  } cases[] = {
      {&utf8, u"application/json", u"{\"name\":\"K\u00f3pavogur\"}"},
      {&utf8, u"", u"{\"name\":\"K\u00f3pavogur\"}"},
      {&utf8, u"text/plain; charset=\"utf-8\"", u"{\"name\":\"K\u00f3pavogur\"}"},
      {&utf8, u"application/json; charset=ISO-8859-1", u"{\"name\":\"K\u00c3\u00b3pavogur\"}"},
      {&utf8, u"text/html", u"{\"name\":\"K\u00c3\u00b3pavogur\"}"},
      {&latin, u"application/json", u"K\u00f3pavogur"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bytes->begin(), c.bytes->end()));
    std::u16string page;
    for (unsigned char b : *c.bytes) page.push_back(b);
    EXPECT_EQ(DecodePageText(page.c_str(), page.size(), c.contentType), c.text);
  }
}
