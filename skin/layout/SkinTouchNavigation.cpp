// Which objects of a layout tree the keys step through: sub-views and touch areas with a
// command, also inside sub-views and inside the body a conditional object chose at its last
// paint. Objects placed beyond their layout's paint rectangle are passed over.
#include "skin/layout/SkinLayout.h"
#include "skin/objects/SkinConditionalObject.h"
#include "skin/objects/SkinSubViewWithTouchObject.h"

namespace {

CSkinSubViewWithTouchObject* AsSubView(CSkinObject* object) {
  if (!object || object->TypeId() != SkinObjectType::SubViewWithTouch)
    return nullptr;
  return static_cast<CSkinSubViewWithTouchObject*>(object);
}

CSkinConditionalObject* AsConditional(CSkinObject* object) {
  if (!object || object->TypeId() != SkinObjectType::Conditional)
    return nullptr;
  return static_cast<CSkinConditionalObject*>(object);
}

// The layout inside the object that navigation looks into first, if any.
CSkinLayout* InnerLayout(CSkinObject* object) {
  if (auto* subView = AsSubView(object))
    return subView->SubLayout();
  if (auto* conditional = AsConditional(object))
    return conditional->ActiveBody();
  return nullptr;
}

}  // namespace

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
    if (CSkinLayout* inner = InnerLayout(object)) {
      int found = inner->FindEdgeTouchObject(forward);
      if (found >= 0)
        return found;
    }
    auto* subView = AsSubView(object);
    if (subView && !subView->Command().empty())
      return subView->GetObjectIndex();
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
    if (CSkinLayout* inner = InnerLayout(object)) {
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
    if (auto* subView = AsSubView(object)) {
      if (!subView->Command().empty())
        return subView->GetObjectIndex();
    } else if (auto* conditional = AsConditional(object)) {
      CSkinLayout* body = conditional->ActiveBody();
      int found = body ? body->FindNextTouchObject(-1, forward) : -1;
      if (found >= 0)
        return found;
    }
  }
  return -1;
}
