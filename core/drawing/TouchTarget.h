// Touch targets: the tappable areas of a painted screen. While a view or a skin paints, it adds
// one target per tappable thing (a rectangle, or a reference point for things too small to hit
// exactly) with the command the tap runs; a tap then asks the list which target lies under the
// stylus.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CTouchTarget {
 public:
  CTouchTarget();

  // Reference point for taps that hit no rectangle; 0, 0 when the target has none.
  int m_nPointX;
  int m_nPointY;
  RECT m_Rect;
  // What the tap does (the caller's command number) and its parameters (-1 when not needed).
  int m_nCommand;
  int m_nParam1;
  int m_nParam2;
  int m_nParam3;
  int m_nParam4;
  // Targets tried before all others (first pass), then the second-pass ones, then every target.
  bool m_bSecondPass;
  bool m_bFirstPass;
  // Handed back with a hit.
  int m_nExtraValue;
  bool m_bExtraFlag;
  SharedString m_Text;
};

class CTouchTargetList {
 public:
  CTouchTargetList();
  ~CTouchTargetList();
  CTouchTargetList(const CTouchTargetList&) = delete;
  CTouchTargetList& operator=(const CTouchTargetList&) = delete;

  // Deletes every target.
  void Clear();
  int GetCount() const { return m_nCount; }
  // The target at the index, or null.
  CTouchTarget* GetItem(int index) const;

  // A target with a reference point and no rectangle. The text is not kept (the new target's
  // text stays empty).
  CTouchTarget* Add(int pointX, int pointY, int command, int param1, int param2, int param3,
                    int param4, bool secondPass, bool firstPass, int extraValue, bool extraFlag,
                    SharedString text);
  // A target with a rectangle and no reference point; otherwise as Add.
  CTouchTarget* AddTarget(const RECT& rect, int command, int param1, int param2, int param3,
                          int param4, bool secondPass, bool firstPass, int extraValue,
                          bool extraFlag, SharedString text);
  // Copies every target of the source (its text shared) to the end of this list, moved by the
  // offset when one is given: a rectangle that is not all zero and a point that is not 0, 0
  // move. Returns the number of copies stored.
  int AppendList(const CTouchTargetList* source, const POINT* offset);

  // The target under the point: the last added whose rectangle holds the point, first among
  // the first-pass targets, then among the second-pass ones, then among all. When no rectangle
  // holds it, the target whose reference point is nearest, provided the tap lies within a small
  // margin of that point (a tap on empty space hits nothing). A hit writes the command, its
  // parameters and the extra value and flag; no hit returns null and leaves them alone.
  CTouchTarget* HitTest(int x, int y, int* command, int* param1, int* param2, int* param3,
                        int* param4, int* extraValue, bool* extraFlag) const;

  // How far (in pixels at 96 DPI, scaled with the horizontal DPI) a tap may lie from a
  // reference point and still hit it.
  static const int kPointMargin = 24;

 private:
  // Adds one slot to the array and stores the target there.
  void Store(CTouchTarget* target);

  CTouchTarget** m_pItems;
  int m_nCount;
};
