// The text rules of a single-line edit box, whatever brings the text: typing, pasting, the
// selection messages and undo.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/edit.h"
#include "platform/controls/edit_buffer.h"

namespace {

using nvctl::EditBuffer;
using Result = EditBuffer::Result;

// Drives nvctl::EditBuffer directly, with no window or messages involved. A table puts each row
// through a fresh buffer and a single ReplaceSelection, while the two later tests carry one buffer
// through a chain of deletions, undos, resets and selections, so their steps depend on order. In
// the table a limit of 0 cuts nothing, and a selEnd of -1 stands for the end of the text.
struct ReplaceCase {
  const char* name;
  DWORD style;
  size_t limit;
  const char16_t* before;
  long selStart, selEnd;
  const char16_t* typed;
  Result result;
  const char16_t* after;
  size_t caret;
};

TEST(EditBuffer, ReplacingTheSelectionFollowsTheStyleAndTheLimit) {
  const ReplaceCase cases[] = {
      {"insert at the caret", 0, 0, u"abc", 1, 1, u"X", Result::Changed, u"aXbc", 2},
      {"replace the selection", 0, 0, u"abcdef", 1, 4, u"Z", Result::Changed, u"aZef", 2},
      {"select all then type", 0, 0, u"old", 0, -1, u"n", Result::Changed, u"n", 1},
      {"digits only refuses a letter", ES_NUMBER, 0, u"12", 2, 2, u"3a", Result::Refused, u"12", 2},
      {"digits only takes digits", ES_NUMBER, 0, u"12", 2, 2, u"34", Result::Changed, u"1234", 4},
      {"digits only refuses a minus", ES_NUMBER, 0, u"", 0, 0, u"-", Result::Refused, u"", 0},
      {"upper case", ES_UPPERCASE, 0, u"", 0, 0, u"egll", Result::Changed, u"EGLL", 4},
      {"lower case", ES_LOWERCASE, 0, u"", 0, 0, u"EGLL", Result::Changed, u"egll", 4},
      {"a paste stops at its line break", 0, 0, u"", 0, 0, u"one\r\ntwo", Result::Changed, u"one", 3},
      {"cut at the limit", 0, 5, u"abc", 3, 3, u"defg", Result::Truncated, u"abcde", 5},
      {"full: nothing more", 0, 3, u"abc", 3, 3, u"d", Result::Truncated, u"abc", 3},
      {"replacing within the limit", 0, 3, u"abc", 0, 3, u"xyz", Result::Changed, u"xyz", 3},
      {"an empty text with no selection", 0, 0, u"abc", 1, 1, u"", Result::Unchanged, u"abc", 1},
      {"a selection past the end is the end", 0, 0, u"abc", 1, 99, u"", Result::Changed, u"a", 1},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditBuffer b;
    b.SetLimit(c.limit);
    b.Reset(c.before);
    // The style is set after Reset, so the starting text goes in before the row's style applies.
    b.SetStyle(c.style);
    b.Select(c.selStart, c.selEnd);
    // With limit 5, "defg" typed after "abc" has room for two characters and gives "abcde" with
    // Truncated. Under ES_NUMBER "3a" is refused whole: the 3 is not kept either.
    EXPECT_EQ(b.ReplaceSelection(c.typed), c.result);
    EXPECT_EQ(b.Text(), std::u16string(c.after));
    EXPECT_EQ(b.Caret(), c.caret);
    EXPECT_FALSE(b.HasSelection());
  }
}

TEST(EditBuffer, DeletingAndUndoing) {
  EditBuffer b;
  b.Reset(u"abc");
  EXPECT_EQ(b.DeleteBack(), Result::Unchanged);  // caret at the start
  b.MoveCaret(3, false);
  EXPECT_EQ(b.DeleteForward(), Result::Unchanged);  // caret at the end
  EXPECT_EQ(b.DeleteBack(), Result::Changed);
  EXPECT_EQ(b.Text(), u"ab");
  // The plain move puts both ends at 0, and the extending move then selects 0 to 2.
  b.MoveCaret(0, false);
  b.MoveCaret(2, true);  // a selection goes whole
  EXPECT_EQ(b.Selected(), u"ab");
  EXPECT_EQ(b.DeleteForward(), Result::Changed);
  EXPECT_EQ(b.Text(), u"");
  ASSERT_TRUE(b.CanUndo());
  // Undo brings back the selection with the text. A second Undo swaps to the empty text again
  // instead of stepping further back to "abc".
  EXPECT_TRUE(b.Undo());
  EXPECT_EQ(b.Text(), u"ab");
  EXPECT_EQ(b.Selected(), u"ab");
  EXPECT_TRUE(b.Undo());  // undo of the undo
  EXPECT_EQ(b.Text(), u"");
  b.Reset(u"new");  // a new text forgets the step
  EXPECT_FALSE(b.CanUndo());
  EXPECT_FALSE(b.Undo());
}

TEST(EditBuffer, SetTextKeepsOneLineWithinTheLimitAndSelectsNothing) {
  EditBuffer b;
  b.SetLimit(4);
  b.Reset(u"abcdef\nxyz");
  // The line break would leave "abcdef"; the limit of 4 then cuts it to "abcd".
  EXPECT_EQ(b.Text(), u"abcd");
  EXPECT_EQ(b.Caret(), 0u);
  b.Select(2, 0);  // the caret goes to the end given, before the start
  EXPECT_EQ(b.SelStart(), 0u);
  EXPECT_EQ(b.SelEnd(), 2u);
  EXPECT_EQ(b.Caret(), 0u);
  // A start of -1 drops the selection of 0 to 2 made above.
  b.Select(-1, 0);
  EXPECT_FALSE(b.HasSelection());
}

}  // namespace
