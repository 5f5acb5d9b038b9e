/*
 * Collects heap-allocated targets in an array of pointers and finds the one a tap is meant for.
 * Add and AddTarget fill in a new target and hand it to Store, AppendList copies the targets of
 * another list, and HitTest walks the array, so the order of adding decides between overlapping
 * areas. The list owns its targets: a pointer handed out stays valid while the list grows, because
 * only the pointer array is replaced, and dies with Clear or the destructor.
 */
#include "core/drawing/TouchTarget.h"

#include "core/drawing/ScreenDpi.h"

CTouchTarget::CTouchTarget()
    : m_nPointX(0),
      m_nPointY(0),
      m_Rect{0, 0, 0, 0},
      m_nCommand(0),
      m_nParam1(-1),
      m_nParam2(-1),
      m_nParam3(-1),
      m_nParam4(-1),
      m_bSecondPass(false),
      m_bFirstPass(false),
      m_nExtraValue(0),
      m_bExtraFlag(false) {}

CTouchTargetList::CTouchTargetList() : m_pItems(nullptr), m_nCount(0) {}

CTouchTargetList::~CTouchTargetList() { Clear(); }

void CTouchTargetList::Clear() {
  for (int i = 0; i < m_nCount; ++i) delete m_pItems[i];
  delete[] m_pItems;
  m_pItems = nullptr;
  m_nCount = 0;
}

CTouchTarget* CTouchTargetList::GetItem(int index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  return m_pItems[index];
}

// Takes ownership of the target. The array has no spare slots, so each call copies the pointers
// already held.
void CTouchTargetList::Store(CTouchTarget* target) {
  CTouchTarget** grown = new CTouchTarget*[m_nCount + 1];
  for (int i = 0; i < m_nCount; ++i) grown[i] = m_pItems[i];
  grown[m_nCount] = target;
  delete[] m_pItems;
  m_pItems = grown;
  ++m_nCount;
}

CTouchTarget* CTouchTargetList::Add(int pointX, int pointY, int command, int param1, int param2,
                                    int param3, int param4, bool secondPass, bool firstPass,
                                    int extraValue, bool extraFlag, SharedString text) {
  text.Release();
  CTouchTarget* target = new CTouchTarget;
  target->m_nPointX = pointX;
  target->m_nPointY = pointY;
  target->m_nCommand = command;
  target->m_nParam1 = param1;
  target->m_nParam2 = param2;
  target->m_nParam3 = param3;
  target->m_nParam4 = param4;
  target->m_bSecondPass = secondPass;
  target->m_bFirstPass = firstPass;
  target->m_nExtraValue = extraValue;
  target->m_bExtraFlag = extraFlag;
  Store(target);
  return target;
}

CTouchTarget* CTouchTargetList::AddTarget(const RECT& rect, int command, int param1, int param2,
                                          int param3, int param4, bool secondPass, bool firstPass,
                                          int extraValue, bool extraFlag, SharedString text) {
  // The 0, 0 point keeps a rectangle target out of the nearest-point search in HitTest.
  CTouchTarget* target = Add(0, 0, command, param1, param2, param3, param4, secondPass, firstPass,
                             extraValue, extraFlag, text);
  target->m_Rect = rect;
  return target;
}

int CTouchTargetList::AppendList(const CTouchTargetList* source, const POINT* offset) {
  if (!source || source->m_nCount <= 0) return 0;
  const int sourceCount = source->m_nCount;
  // One enlargement for all copies.
  CTouchTarget** grown = new CTouchTarget*[m_nCount + sourceCount];
  for (int i = 0; i < m_nCount; ++i) grown[i] = m_pItems[i];
  // The source may be this list: its first sourceCount entries are the same in the new array.
  CTouchTarget** from = source == this ? grown : source->m_pItems;
  int stored = 0;
  for (int i = 0; i < sourceCount; ++i) {
    CTouchTarget* copy = new CTouchTarget(*from[i]);
    if (offset) {
      RECT& r = copy->m_Rect;
      // All zero means no rectangle and must stay so. One non-zero edge is enough to move: 0, 0,
      // 40, 20 with the offset 10, 5 becomes 10, 5, 50, 25.
      if (r.left || r.top || r.right || r.bottom) {
        r.left += offset->x;
        r.right += offset->x;
        r.top += offset->y;
        r.bottom += offset->y;
      }
      // Moving a 0, 0 point by a positive offset would make a target without a point a candidate
      // for the nearest-point search.
      if (copy->m_nPointX || copy->m_nPointY) {
        copy->m_nPointX += offset->x;
        copy->m_nPointY += offset->y;
      }
    }
    grown[m_nCount + stored] = copy;
    ++stored;
  }
  delete[] m_pItems;
  m_pItems = grown;
  m_nCount += stored;
  return stored;
}

CTouchTarget* CTouchTargetList::HitTest(int x, int y, int* command, int* param1, int* param2,
                                        int* param3, int* param4, int* extraValue,
                                        bool* extraFlag) const {
  CTouchTarget* hit = nullptr;
  for (int pass = 1; pass <= 3 && !hit; ++pass) {
    // Backwards, so that of overlapping rectangles in one pass the last added wins.
    for (int i = m_nCount - 1; i >= 0; --i) {
      CTouchTarget* t = m_pItems[i];
      if (pass == 1 && !t->m_bFirstPass) continue;
      if (pass == 2 && !t->m_bSecondPass) continue;
      const RECT& r = t->m_Rect;
      // The right and bottom edges lie outside, so adjoining rectangles share no pixel and an
      // all-zero rectangle holds no point.
      if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) {
        hit = t;
        break;
      }
    }
  }

  if (!hit) {
    long long best = 99999999;
    for (int i = 0; i < m_nCount; ++i) {
      CTouchTarget* t = m_pItems[i];
      if (t->m_nPointX <= 0 && t->m_nPointY <= 0) continue;
      // Widened before subtracting, since the square of a large distance would overflow an int.
      long long dx = (long long)x - t->m_nPointX;
      long long dy = (long long)y - t->m_nPointY;
      long long distance = dx * dx + dy * dy;
      // Strictly less, so of two equally near points the first added is taken, unlike with
      // rectangles.
      if (distance < best) {
        best = distance;
        hit = t;
      }
    }
    // Only a tap close to the nearest point counts; elsewhere nothing is under the stylus.
    const long long margin = ScaleX(kPointMargin);
    // Both sides are squared, which spares a root. With a margin of 24 the limit is 576: a tap 20
    // across and 13 down (569) hits, 20 and 14 (596) does not.
    if (hit && best > margin * margin) hit = nullptr;
  }

  if (!hit) return nullptr;
  if (command) *command = hit->m_nCommand;
  if (param1) *param1 = hit->m_nParam1;
  if (param2) *param2 = hit->m_nParam2;
  if (param3) *param3 = hit->m_nParam3;
  if (param4) *param4 = hit->m_nParam4;
  if (extraValue) *extraValue = hit->m_nExtraValue;
  if (extraFlag) *extraFlag = hit->m_bExtraFlag;
  return hit;
}
