// Finding a command target's object: the walk follows what the last paint showed.
#include "skin/touch/SkinCommandTarget.h"

#include <string>

#include "core/signalling/AutoLock.h"
#include "skin/commands/SkinCustomCommand.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinNestedWindow.h"
#include "skin/objects/SkinConditionalObject.h"
#include "skin/objects/SkinSubViewWithTouchObject.h"

namespace {

// Declared ahead because FindInObject and FindIn call each other, one step per nested layout.
CSkinSubViewWithTouchObject* FindIn(CSkinLayout* layout, const std::u16string& evaluated, int depth);

CSkinSubViewWithTouchObject* FindInObject(CSkinObject* object, const std::u16string& evaluated,
                                          int depth) {
  if (object->TypeId() == SkinObjectType::SubViewWithTouch) {
    auto* subView = static_cast<CSkinSubViewWithTouchObject*>(object);
    // The innermost target wins, as in the skin's own press of a selected object.
    if (CSkinSubViewWithTouchObject* inner = FindIn(subView->SubLayout(), evaluated, depth + 1)) {
      return inner;
    }
    // The texts must match exactly. If several targets expanded to the same text, the first one
    // the walk reaches is taken.
    if (!subView->Command().empty() && evaluated == subView->EvaluatedCommand().GetText()) {
      return subView;
    }
    // Null here does not end the whole search: the loop in FindIn goes on with the next object.
    return nullptr;
  }
  if (object->TypeId() == SkinObjectType::Conditional) {
    return FindIn(static_cast<CSkinConditionalObject*>(object)->ActiveBody(), evaluated, depth + 1);
  }
  return nullptr;
}

CSkinSubViewWithTouchObject* FindIn(CSkinLayout* layout, const std::u16string& evaluated, int depth) {
  // Callers pass sub-layouts, bodies and pages unchecked, so null simply counts as nothing found.
  // The depth starts at 0 and grows with each nested layout, which bounds the recursion.
  if (!layout || depth > CSkinLayout::MaxNestingDepth) return nullptr;
  for (int i = 0; i < layout->ObjectCount(); ++i) {
    CSkinObject* object = layout->Object(i);
    if (!object) continue;
    if (CSkinSubViewWithTouchObject* found = FindInObject(object, evaluated, depth)) return found;
  }
  // Nested windows come after all objects of this layout, so a match among the objects, however
  // deep, wins over one on a page.
  for (int w = 0; w < layout->NestedWindowCount(); ++w) {
    CSkinNestedWindow* window = layout->NestedWindow(w);
    if (!window) continue;
    if (CSkinSubViewWithTouchObject* found = FindIn(window->CurrentPage(), evaluated, depth + 1)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

bool RunSkinCommandTarget(CSkinLayout* layout, LPCWSTR evaluated) {
  if (!layout || !evaluated || !*evaluated) return false;
  // Held through both the search and the command, since target is a bare pointer into the layout
  // tree.
  CAutoLock lock(layout->Lock());
  CSkinSubViewWithTouchObject* target = FindIn(layout, std::u16string(evaluated), 0);
  if (!target) return false;
  return HandleCustomCommand(target->Owner(), target->Command().c_str(), evaluated, true);
}
