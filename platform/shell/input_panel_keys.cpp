// The input panel's layout (see input_panel_keys.h).
#include "platform/shell/input_panel_keys.h"

#include "platform/window/window.h"

namespace nvshell {
namespace {

constexpr int kRows = 5;
// Every key is a tenth of the panel wide; the bottom row's keys take several tenths.
constexpr int kColumns = 10;

// Every character of an address, a proxy's "host:port" and a device path can be typed with the
// stylus alone: ':' and '/' plain, '\\' and '~' shifted, '_' on the bottom row.
const char16_t* const kPlain[] = {u"1234567890", u"qwertyuiop", u"asdfghjkl:", u"zxcvbnm.,/"};
const char16_t* const kShifted[] = {u"!@#$%&*()-", u"QWERTYUIOP", u"ASDFGHJKL~", u"ZXCVBNM?'\\"};

// The bottom row: its keys in tenths of the panel's width; a key with a character types it in
// both states.
struct WideKey {
  UINT vk;
  int tenths;
  const char16_t* label;
  char16_t ch;
};
constexpr WideKey kBottom[] = {{VK_SHIFT, 2, u"Shift", 0},
                               {0, 1, u"_", u'_'},
                               {VK_SPACE, 3, u"Space", 0},
                               {VK_BACK, 2, u"\u2190", 0},
                               {VK_RETURN, 2, u"Enter", 0}};

void AddRow(std::vector<PanelKey>* keys, const char16_t* row, int top, int keyW, int keyH, int width) {
  int count = 0;
  while (row[count]) ++count;
  const int left = (width - count * keyW) / 2;
  for (int k = 0; k < count; ++k) {
    PanelKey key;
    key.rect = RECT{left + k * keyW, top, left + (k + 1) * keyW, top + keyH};
    key.ch = row[k];
    key.label = &row[k];
    keys->push_back(key);
  }
}

}  // namespace

std::vector<PanelKey> PanelKeys(int width, int height, bool shifted) {
  std::vector<PanelKey> keys;
  const int keyW = width / kColumns;
  const int keyH = height / kRows;
  if (keyW <= 0 || keyH <= 0) return keys;
  const char16_t* const* rows = shifted ? kShifted : kPlain;
  for (int r = 0; r < kRows - 1; ++r) AddRow(&keys, rows[r], r * keyH, keyW, keyH, width);
  int left = (width - kColumns * keyW) / 2;
  for (const WideKey& w : kBottom) {
    PanelKey key;
    key.rect = RECT{left, (kRows - 1) * keyH, left + w.tenths * keyW, kRows * keyH};
    key.vk = w.vk;
    key.ch = w.ch;
    key.label = w.label;
    keys.push_back(key);
    left += w.tenths * keyW;
  }
  return keys;
}

const PanelKey* PanelKeyAt(const std::vector<PanelKey>& keys, POINT at) {
  for (const PanelKey& key : keys) {
    if (at.x >= key.rect.left && at.x < key.rect.right && at.y >= key.rect.top && at.y < key.rect.bottom) {
      return &key;
    }
  }
  return nullptr;
}

}  // namespace nvshell
