// The geometry of a drawn message box, in pixels of 96 DPI scaled to the screen's resolution.
#include "platform/dialog/message_box_layout.h"

#include <algorithm>

namespace nvdlg {
namespace {

// Computes the rectangles of a message box from the work area, the resolution and the measured
// text. Words too wide for the text column are broken first, then the wrapped text is measured,
// and its height sets the height of the box. The button row is placed from the bottom edge up, so
// the text gives way when height runs short. The sizes below are for 96 DPI and go through
// MessageBoxMetrics before use.
constexpr int kSideMargin = 8;  // between the box and the work area's edges
constexpr int kCaptionHeight = 20;
constexpr int kPadding = 8;
constexpr int kIconSize = 32;
constexpr int kButtonHeight = 22;
constexpr int kButtonMinWidth = 56;
constexpr int kButtonGap = 8;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// DT_CALCRECT draws nothing and moves the bottom of r to the height needed at this width. The
// other flags must match those the painter draws with, or the measured height would not fit the
// drawn lines.
int TextHeight(HDC dc, const std::u16string& text, int width) {
  RECT r{0, 0, std::max(width, 1), 0};
  if (text.empty()) return 0;
  DrawTextW(dc, text.c_str(), (int)text.size(), &r,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  return Height(r);
}

int TextWidth(HDC dc, const std::u16string& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &size);
  return size.cx;
}

bool BreaksAfter(char16_t c) { return c == u'\\' || c == u'/' || c == u'-' || c == u'_' || c == u'.'; }

// One word cut into lines of the width: after its last separator that fits, else before the
// character that does not.
std::u16string BreakWord(HDC dc, const std::u16string& word, int width) {
  std::u16string out, line;
  for (char16_t c : word) {
    line += c;
    // A lone character is never cut, however narrow the width, so each cut leaves at least one
    // character on the finished line.
    if (line.size() < 2 || TextWidth(dc, line) <= width) continue;
    size_t cut = line.size() - 1;
    // Searches backwards and keeps the separator on the upper line. If the last character of
    // "ab/cde" overflows, cut starts at 5, the slash moves it to 3, and the lines become "ab/" and
    // "cde".
    for (size_t i = line.size() - 1; i-- > 1;) {
      if (BreaksAfter(line[i - 1])) {
        cut = i;
        break;
      }
    }
    out += line.substr(0, cut);
    out += u'\n';
    line.erase(0, cut);
  }
  return out + line;
}

// Copies blanks and line breaks unchanged and measures each run between them as one word, so
// ordinary wrapping is left to DrawTextW.
std::u16string BreakLongWords(HDC dc, const std::u16string& text, int width) {
  std::u16string out, word;
  auto flush = [&] {
    out += TextWidth(dc, word) > width ? BreakWord(dc, word, width) : word;
    word.clear();
  };
  for (char16_t c : text) {
    if (c == u' ' || c == u'\n' || c == u'\t' || c == u'\r') {
      flush();
      out += c;
    } else {
      word += c;
    }
  }
  // The last word has no blank after it to flush it.
  flush();
  return out;
}

std::vector<int> ButtonWidths(HDC dc, const MessageBoxMetrics& m,
                              const std::vector<std::u16string>& labels, int room) {
  std::vector<int> widths;
  int total = 0;
  for (const auto& label : labels) {
    SIZE size{};
    GetTextExtentPoint32W(dc, label.c_str(), (int)label.size(), &size);
    widths.push_back(std::max<int>(m.X(kButtonMinWidth), size.cx + m.X(16)));
    total += widths.back();
  }
  total += m.X(kButtonGap) * (int)(labels.empty() ? 0 : labels.size() - 1);
  // A row wider than the box shares the room equally.
  if (total > room && !labels.empty()) {
    // With a room of 208, a gap of 8 and three buttons of 70, the row needs 226, so each button
    // gets (208 - 16) / 3 = 64.
    int each = (room - m.X(kButtonGap) * (int)(labels.size() - 1)) / (int)labels.size();
    std::fill(widths.begin(), widths.end(), std::max(each, 1));
  }
  return widths;
}

}  // namespace

MessageBoxLayout LayOutMessageBox(HDC dc, HFONT textFont, const RECT& workArea, const MessageBoxMetrics& m,
                                  const std::u16string& text, bool hasIcon,
                                  const std::vector<std::u16string>& labels) {
  HGDIOBJ oldFont = SelectObject(dc, textFont);
  MessageBoxLayout layout;
  // The width follows the work area and not the text: 240 pixels at 96 DPI give a box of 224.
  const int boxWidth = std::max(Width(workArea) - 2 * m.X(kSideMargin), m.X(120));
  const int pad = m.X(kPadding);
  const int iconSize = hasIcon ? m.X(kIconSize) : 0;
  const int textLeft = pad + (hasIcon ? iconSize + pad : 0);
  const int textWidth = std::max(boxWidth - textLeft - pad, 1);
  const int captionHeight = m.Y(kCaptionHeight);
  const int bodyTop = captionHeight + m.Y(kPadding);
  layout.wrapped = BreakLongWords(dc, text, textWidth);
  const int textHeight = TextHeight(dc, layout.wrapped, textWidth);
  const int bodyHeight = std::max(textHeight, hasIcon ? m.Y(kIconSize) : 0);
  const int buttonHeight = m.Y(kButtonHeight);
  int boxHeight = bodyTop + bodyHeight + m.Y(kPadding) + buttonHeight + m.Y(kPadding);
  // A text too long for the screen is cut; the buttons stay reachable.
  boxHeight = std::min(boxHeight, std::max(Height(workArea), captionHeight + buttonHeight + 2 * pad));

  layout.caption = RECT{0, 0, boxWidth, captionHeight};
  if (hasIcon) layout.icon = RECT{pad, bodyTop, pad + iconSize, bodyTop + m.Y(kIconSize)};
  const int buttonTop = boxHeight - m.Y(kPadding) - buttonHeight;
  // The text ends a little above the buttons even when the height was capped, so a long text
  // cannot run into them.
  layout.text = RECT{textLeft, bodyTop, textLeft + textWidth, std::min(bodyTop + textHeight, buttonTop - m.Y(2))};

  std::vector<int> widths = ButtonWidths(dc, m, labels, boxWidth - 2 * pad);
  int rowWidth = m.X(kButtonGap) * (int)(widths.empty() ? 0 : widths.size() - 1);
  for (int w : widths) rowWidth += w;
  int x = (boxWidth - rowWidth) / 2;
  for (int w : widths) {
    layout.buttons.push_back(RECT{x, buttonTop, x + w, buttonTop + buttonHeight});
    x += w + m.X(kButtonGap);
  }

  const int left = workArea.left + (Width(workArea) - boxWidth) / 2;
  // A box taller than the work area starts at its top edge instead of above it.
  const int top = workArea.top + std::max(0, (Height(workArea) - boxHeight) / 2);
  layout.window = RECT{left, top, left + boxWidth, top + boxHeight};
  // Takes textFont out of the caller's DC again, since a font should not be deleted while
  // selected.
  SelectObject(dc, oldFont);
  return layout;
}

}  // namespace nvdlg
