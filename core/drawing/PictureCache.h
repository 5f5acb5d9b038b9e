// Picture files decoded once and kept at the size they are drawn, for a caller that draws the
// same pictures at every paint (a skin): decoding a large picture anew at each paint costs
// seconds of processor and its size in memory each time. The owner decides how long the
// pictures live (a skin keeps them while it is loaded) and how many pixels they may hold in all.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/base/types.h"

class CAlphaImage;

class CPictureCache {
 public:
  // The pixels a cache holds at most: those of the largest picture the decoders take.
  static constexpr long long kMostPixels = 32ll << 20;

  enum class Result {
    Drawn,
    // The file does not decode (also remembered, so it is not read again at each paint).
    NotLoaded,
    // Keeping the picture would pass the cache's total: it is not kept, nor drawn.
    BeyondTotal,
  };

  explicit CPictureCache(long long mostPixels = kMostPixels);
  ~CPictureCache();
  CPictureCache(const CPictureCache&) = delete;
  CPictureCache& operator=(const CPictureCache&) = delete;

  // The picture file placed in the box by the anchor flags and turned by the steps, as
  // DrawImageFileAnchored draws it: at its own size, a box of zero width or height widened to
  // the picture's. The turned picture is kept too, one turn per picture.
  Result DrawAnchored(LPCWSTR path, HDC dc, RECT* box, int flags, int steps);

  // Forgets every picture.
  void Clear();
  [[nodiscard]] long long Pixels() const { return m_Pixels; }
  [[nodiscard]] size_t Count() const { return m_Pictures.size(); }

 private:
  struct Entry;
  // File (upper case, either slash) and drawn width and height (0: the picture's own).
  using Key = std::tuple<std::u16string, int, int>;

  [[nodiscard]] Entry* Find(LPCWSTR path, Result* result);

  long long m_MostPixels;
  long long m_Pixels = 0;
  std::map<Key, std::unique_ptr<Entry>> m_Pictures;
};
