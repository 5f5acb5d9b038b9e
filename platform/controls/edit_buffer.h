// The text of a single-line edit box with its selection, its limit and one step of undo, apart
// from the window, so that what typing, pasting and the selection messages do is one set of
// rules whatever brought them.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace nvctl {

class EditBuffer {
 public:
  enum class Result : uint8_t { Changed, Unchanged, Refused, Truncated };

  [[nodiscard]] const std::u16string& Text() const { return text_; }
  [[nodiscard]] size_t Anchor() const { return anchor_; }
  [[nodiscard]] size_t Caret() const { return caret_; }
  [[nodiscard]] size_t SelStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
  [[nodiscard]] size_t SelEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
  [[nodiscard]] bool HasSelection() const { return anchor_ != caret_; }
  [[nodiscard]] std::u16string Selected() const { return text_.substr(SelStart(), SelEnd() - SelStart()); }

  // The style bits that change what may be typed (ES_NUMBER, ES_UPPERCASE, ES_LOWERCASE).
  void SetStyle(DWORD style) { style_ = style; }
  // 0 means the largest limit.
  void SetLimit(size_t limit);
  [[nodiscard]] size_t Limit() const { return limit_; }

  // WM_SETTEXT: the whole text, cut at its first line break and at the limit; caret at the
  // start; the undo step forgotten.
  void Reset(const std::u16string& text);
  // EM_SETSEL: -1 as start removes the selection; an end of -1 or past the text means the end.
  void Select(long start, long end);
  // Caret moves by the keys and the stylus; extend keeps the anchor (shift, a drag).
  void MoveCaret(size_t to, bool extend);
  // Typing, pasting, EM_REPLACESEL: the selection becomes the text, filtered for the style;
  // a text that ES_NUMBER forbids is refused whole, one longer than the room is cut.
  Result ReplaceSelection(const std::u16string& with, bool undoable = true);
  // Backspace and delete: the selection, else the character before or after the caret.
  Result DeleteBack();
  Result DeleteForward();

  [[nodiscard]] bool CanUndo() const { return hasUndo_; }
  // Swaps the text and selection with those before the last change (so undo twice redoes).
  bool Undo();
  void ForgetUndo() { hasUndo_ = false; }

 private:
  void Remember();
  [[nodiscard]] std::u16string Filtered(const std::u16string& in, bool* refused) const;

  std::u16string text_;
  size_t anchor_ = 0;
  size_t caret_ = 0;
  size_t limit_ = 30000;
  DWORD style_ = 0;
  bool hasUndo_ = false;
  std::u16string undoText_;
  size_t undoAnchor_ = 0;
  size_t undoCaret_ = 0;
};

}  // namespace nvctl
