// Which objects of a layout tree the keys step through: sub-views and touch areas with a
// command, also inside sub-views and inside the body a conditional object chose at its last
// paint. Objects placed beyond their layout's paint rectangle are passed over.
#include "skin/layout/SkinLayout.h"

bool CSkinLayout::HasObjectIndex(int index) const {
  for (const auto& object : m_Objects) {
    if (object && object->HasIndex(index))
      return true;
  }
  return false;
}

// Inside means placed at the layout's paint origin, the object's x and y do not pass the
// rectangle's right and bottom edges.
bool CSkinLayout::LiesInside(const CSkinObject& object) const {
  const CSkinLayout* owner = object.Owner();
  if (!owner)
    return true;
  const RECT& rect = owner->m_PaintRect;
  return rect.left + object.X() <= rect.right && rect.top + object.Y() <= rect.bottom;
}

int CSkinLayout::FindEdgeTouchObject(bool forward) const {
  const int count = ObjectCount();
  for (int step = 0; step < count; ++step) {
    CSkinObject* object = m_Objects[static_cast<size_t>(forward ? step : count - 1 - step)].get();
    if (!object || !LiesInside(*object))
      continue;
    if (CSkinLayout* inner = object->NavigationLayout()) {
      int found = inner->FindEdgeTouchObject(forward);
      if (found >= 0)
        return found;
    }
    if (object->IsNavigationStop())
      return object->GetObjectIndex();
  }
  return -1;
}

int CSkinLayout::FindNextTouchObject(int index, bool forward) const {
  if (m_Objects.empty())
    return -1;
  if (index < 0)
    return FindEdgeTouchObject(forward);
  for (int at = 0; at < ObjectCount(); ++at) {
    CSkinObject* object = m_Objects[static_cast<size_t>(at)].get();
    if (!object || !object->HasIndex(index))
      continue;
    if (CSkinLayout* inner = object->NavigationLayout()) {
      int found = inner->FindNextTouchObject(index, forward);
      if (found >= 0)
        return found;
    }
    return FindFollowingTouchObject(at, index, forward);
  }
  return -1;
}

// The first touchable object after (or before) slot `from`, up to an empty slot or to the
// object that holds the index itself.
int CSkinLayout::FindFollowingTouchObject(int from, int index, bool forward) const {
  const int count = ObjectCount();
  for (int at = forward ? from + 1 : from - 1; at >= 0 && at < count; at += forward ? 1 : -1) {
    CSkinObject* object = m_Objects[static_cast<size_t>(at)].get();
    if (!object || object->HasIndex(index))
      return -1;
    if (!LiesInside(*object))
      continue;
    // Stepping on, a sub-view is a stop when it has a command and passed over otherwise, without
    // a look into its layout.
    if (object->TypeId() == SkinObjectType::SubViewWithTouch) {
      if (object->IsNavigationStop())
        return object->GetObjectIndex();
    } else if (CSkinLayout* body = object->NavigationLayout()) {
      int found = body->FindNextTouchObject(-1, forward);
      if (found >= 0)
        return found;
    }
  }
  return -1;
}
