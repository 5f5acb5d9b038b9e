// Reading in-memory dialog templates: the fixed parts, texts and ordinals, the dialog font, and
// each control starting on a DWORD boundary whatever the lengths before it.
#include <gtest/gtest.h>

#include "platform/dialog/dialog_template.h"
#include "platform/tests/dialog/dialog_test_support.h"

namespace {

using dlgtest::TemplateWriter;

// Both items must parse, since the second one's fields come out right only if the reader skipped
// the first one's texts, creation bytes and padding exactly.
TEST(DialogTemplate, ReadsTheHandheldLayout) {
  struct Case {
    const char* what;
    std::u16string title;
    bool font;
    std::u16string firstClass;
    std::u16string firstTitle;
  } cases[] = {
      {"even texts", u"Ab", false, u"NvTestControl", u"OK"},
      {"odd texts move the next control to a DWORD boundary", u"Abc", true, u"Edit", u"x"},
      {"empty texts", u"", true, u"Static", u""},
  };
  for (const Case& c : cases) {
    // Without DS_SETFONT the writer leaves out the point size and face passed below, so the first
    // case must read back as 0 and an empty name.
    DWORD style = WS_POPUP | WS_CAPTION | (c.font ? DS_SETFONT : 0);
    TemplateWriter w(style, 3, 4, 100, 60, c.title, 8, u"Tahoma");
    // Three creation bytes make the item end on an odd offset. With "Abc" the header ends at byte
    // 46, this item starts at 48 and ends at 85, and the next starts at 88 after three filler
    // bytes.
    w.Item(WS_CHILD | WS_TABSTOP, 5, 6, 40, 12, 1037, c.firstClass, c.firstTitle, {1, 2, 3});
    w.ItemOrdinal(WS_CHILD, 7, 8, 20, 10, 1000, DLG_CLASS_BUTTON, u"Remove");
    nvdlg::DialogTemplate t;
    ASSERT_TRUE(t.Parse(w.Get())) << c.what;
    EXPECT_EQ(t.style, style) << c.what;
    EXPECT_EQ(t.x, 3);
    EXPECT_EQ(t.cy, 60);
    EXPECT_TRUE(t.menu.Empty());
    EXPECT_TRUE(t.className.Empty());
    EXPECT_EQ(t.title, c.title) << c.what;
    EXPECT_EQ(t.pointSize, c.font ? 8 : 0) << c.what;
    EXPECT_EQ(t.faceName, c.font ? u"Tahoma" : u"") << c.what;
    // Stops here on a wrong count, because the checks below index both items.
    ASSERT_EQ(t.items.size(), 2u) << c.what;
    EXPECT_EQ(t.items[0].id, 1037);
    EXPECT_EQ(t.items[0].className.text, c.firstClass) << c.what;
    EXPECT_EQ(t.items[0].title.text, c.firstTitle) << c.what;
    ASSERT_NE(t.items[0].creationData, nullptr);
    // The pointer starts at the count word, not at the payload: 5, 0, 1, 2, 3 in little-endian
    // order.
    const auto* data = static_cast<const uint8_t*>(t.items[0].creationData);
    EXPECT_EQ(data[0], 5);  // the count includes its own word
    EXPECT_EQ(data[2], 1);
    EXPECT_EQ(data[4], 3);
    EXPECT_EQ(t.items[1].id, 1000) << c.what;
    EXPECT_TRUE(t.items[1].className.isOrdinal);
    EXPECT_EQ(t.items[1].className.ordinal, DLG_CLASS_BUTTON);
    EXPECT_EQ(nvdlg::PredefinedClassName(t.items[1].className.ordinal), u"BUTTON");
    EXPECT_EQ(t.items[1].title.text, u"Remove") << c.what;
    // A count word of zero reads back as null rather than as a pointer to an empty block.
    EXPECT_EQ(t.items[1].creationData, nullptr);
    EXPECT_EQ(t.items[1].x, 7);
  }
}

// Null is an ordinary failure reported by the return value, unlike the misaligned pointer below,
// which ends the process.
TEST(DialogTemplate, RefusesWhatCannotBeATemplate) {
  nvdlg::DialogTemplate t;
  EXPECT_FALSE(t.Parse(nullptr));
}

// A template off its DWORD boundary is the caller's fault, caught where it is handed over.
TEST(DialogTemplateDeathTest, MisalignedTemplateStopsTheProgram) {
  nvdlg::DialogTemplate t;
  TemplateWriter w(WS_POPUP, 0, 0, 0, 0, u"");
  // Get() returns storage of 32-bit words, so adding 2 leaves the low two address bits at 2 and
  // the check for 0 must fail.
  const auto* misaligned =
      reinterpret_cast<const DLGTEMPLATE*>(reinterpret_cast<const uint8_t*>(w.Get()) + 2);
  // The statement runs in a child process, and matching the message keeps a crash from another
  // cause from passing.
  EXPECT_DEATH((void)t.Parse(misaligned),
               "dialog_template\\.cpp:[0-9]+: NV_VERIFY\\(.*& 3\\) == 0\\) failed");
}

}  // namespace
