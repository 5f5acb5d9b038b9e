// The rules of a single-line edit box: one line only (a pasted text stops at its first line
// break), ES_NUMBER takes digits alone, the case styles convert, and nothing grows the text past
// its limit.
#include "platform/controls/edit_buffer.h"

#include <algorithm>

#include "platform/controls/edit.h"

namespace nvctl {
namespace {

// Applies the editing rules to plain strings and positions, without a window. Typing, pasting and
// deleting meet in ReplaceSelection, which filters the new text, cuts it to the room left, saves
// the undo step and only then splices. Anchor and caret stay within the text, and either may be
// the larger. SetStyle has to come before an edit, since Filtered goes by the stored style.
constexpr size_t kLargestLimit = 0x7FFFFFFE;

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? (char16_t)(c - 32) : c; }
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? (char16_t)(c + 32) : c; }

}  // namespace

void EditBuffer::SetLimit(size_t limit) { limit_ = limit == 0 ? kLargestLimit : std::min(limit, kLargestLimit); }

void EditBuffer::Reset(const std::u16string& text) {
  // Without a line break find_first_of gives npos, so the limit alone decides the cut.
  text_ = text.substr(0, std::min(text.find_first_of(u"\r\n"), limit_));
  anchor_ = caret_ = 0;
  hasUndo_ = false;
}

void EditBuffer::Select(long start, long end) {
  if (start < 0) {
    anchor_ = caret_;
    return;
  }
  const size_t size = text_.size();
  size_t s = std::min((size_t)start, size);
  size_t e = (end < 0) ? size : std::min((size_t)end, size);
  anchor_ = s;
  caret_ = e;
}

void EditBuffer::MoveCaret(size_t to, bool extend) {
  caret_ = std::min(to, text_.size());
  if (!extend) anchor_ = caret_;
}

// The cut at the line break comes first, so "12", a break and "ab" pass ES_NUMBER as "12", while
// "12a" is refused.
std::u16string EditBuffer::Filtered(const std::u16string& in, bool* refused) const {
  std::u16string out = in.substr(0, in.find_first_of(u"\r\n"));
  *refused = false;
  for (char16_t& c : out) {
    if ((style_ & ES_NUMBER) && (c < u'0' || c > u'9')) *refused = true;
    if (style_ & ES_UPPERCASE) c = Upper(c);
    if (style_ & ES_LOWERCASE) c = Lower(c);
  }
  return out;
}

void EditBuffer::Remember() {
  hasUndo_ = true;
  undoText_ = text_;
  undoAnchor_ = anchor_;
  undoCaret_ = caret_;
}

EditBuffer::Result EditBuffer::ReplaceSelection(const std::u16string& with, bool undoable) {
  bool refused = false;
  std::u16string add = Filtered(with, &refused);
  if (refused) return Result::Refused;
  const size_t start = SelStart(), end = SelEnd();
  // Counts the selection as already gone: with limit 5, a text of 4 and 2 selected, 2 remain and 3
  // fit. The inner min keeps the unsigned subtraction from wrapping when the limit was lowered
  // below the text's length.
  const size_t room = limit_ - std::min(limit_, text_.size() - (end - start));
  const bool truncated = add.size() > room;
  if (truncated) add.resize(room);
  if (add.empty() && start == end) return truncated ? Result::Truncated : Result::Unchanged;
  if (undoable) Remember();
  text_.replace(start, end - start, add);
  anchor_ = caret_ = start + add.size();
  return truncated ? Result::Truncated : Result::Changed;
}

EditBuffer::Result EditBuffer::DeleteBack() {
  if (!HasSelection()) {
    if (caret_ == 0) return Result::Unchanged;
    // Selects the one character before the caret, so that its removal shares the path and undo
    // step of any replacement.
    anchor_ = caret_ - 1;
  }
  return ReplaceSelection(u"");
}

EditBuffer::Result EditBuffer::DeleteForward() {
  if (!HasSelection()) {
    if (caret_ >= text_.size()) return Result::Unchanged;
    anchor_ = caret_ + 1;
  }
  return ReplaceSelection(u"");
}

bool EditBuffer::Undo() {
  if (!hasUndo_) return false;
  std::swap(text_, undoText_);
  std::swap(anchor_, undoAnchor_);
  std::swap(caret_, undoCaret_);
  return true;
}

}  // namespace nvctl
