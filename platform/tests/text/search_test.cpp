// The block searches over UTF-16 text: a byte match that straddles two characters is no match,
// and the range's ends hold exactly.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/wtext.h"

namespace {

// Bytes 78 41 | 00 42 | 00 78 hold "A" and "AB" (41 00 42 00) at an odd byte offset only.
const std::u16string kStraddling = {char16_t(0x4178), char16_t(0x4200), char16_t(0x7800)};

TEST(TextSearch, FindsWholeCharactersOnly) {
  const std::u16string page = kStraddling + u"xAB<";
  const WCHAR* b = page.data();
  const WCHAR* e = b + page.size();
  EXPECT_EQ(nvtext::FindText(b, e, u"AB", 2), b + 4);
  EXPECT_EQ(nvtext::FindChar(b, e, u'A'), b + 4);
  EXPECT_EQ(nvtext::FindChar(b, e, u'<'), b + 6);
  // Characters whose low byte is 0 (each ASCII character's high byte is one).
  const std::u16string wide = u"ab" + std::u16string(1, char16_t(0x0100)) + u"c";
  EXPECT_EQ(nvtext::FindChar(wide.data(), wide.data() + 4, char16_t(0x0100)), wide.data() + 2);
  EXPECT_EQ(nvtext::FindChar(wide.data(), wide.data() + 4, char16_t(0x0200)), nullptr);
}

TEST(TextSearch, RangeEndsAndEmptyCases) {
  const std::u16string page = u"<td>1</td><td>2</td>";
  const WCHAR* b = page.data();
  const WCHAR* e = b + page.size();
  struct Case {
    size_t from, to;
    const char16_t* text;
    long expected;  // offset, -1 for none
  };
  const Case cases[] = {
      {0, 20, u"<td>", 0},     {1, 20, u"<td>", 10},  {0, 20, u"</td>", 5},  {15, 20, u"</td>", 15},
      {16, 20, u"</td>", -1},  {15, 19, u"</td>", -1}, {0, 20, u"<tr>", -1},  {3, 3, u"", -1},
      {3, 4, u"", 3},          {0, 2, u"<td>", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    const WCHAR* found = nvtext::FindText(b + c.from, b + c.to, c.text, std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(found ? found - b : -1, c.expected);
  }
  EXPECT_EQ(nvtext::FindChar(b + 1, e, u'<'), b + 5);
  EXPECT_EQ(nvtext::FindChar(b, b, u'<'), nullptr);
  EXPECT_EQ(nvtext::FindChar(b + 18, e, u'<'), nullptr);
}

}  // namespace
