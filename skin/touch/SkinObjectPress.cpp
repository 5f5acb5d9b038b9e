// The press goes to the innermost object of the index first: a sub-view lets its sub-layout
// handle it before running its own command, a conditional object passes it to the body it
// chose at its last paint.
#include "skin/touch/SkinObjectPress.h"

#include "core/log/DebugLog.h"
#include "skin/commands/SkinCustomCommand.h"
#include "skin/layout/SkinLayout.h"
#include "skin/objects/SkinConditionalObject.h"
#include "skin/objects/SkinSubViewWithTouchObject.h"

namespace {

enum class Press { Handled, NotHandled, Refused };

Press PressSubView(CSkinSubViewWithTouchObject* subView, int index) {
  if (ObjectHasBeenPressed(subView->SubLayout(), index))
    return Press::Handled;
  // The command as the skin wrote it goes along, so that only its arguments may come from
  // what its keywords expanded to.
  bool handled = HandleCustomCommand(subView->Owner(), subView->Command().c_str(),
                                     subView->EvaluatedCommand().GetText(), true);
  return handled ? Press::Handled : Press::NotHandled;
}

Press PressObject(CSkinObject* object, int index) {
  switch (object->TypeId()) {
    case SkinObjectType::SubViewWithTouch:
      return PressSubView(static_cast<CSkinSubViewWithTouchObject*>(object), index);
    case SkinObjectType::Conditional: {
      CSkinLayout* body = static_cast<CSkinConditionalObject*>(object)->ActiveBody();
      return ObjectHasBeenPressed(body, index) ? Press::Handled : Press::NotHandled;
    }
    default:
      LogMessage(u"ObjectHasBeenPressed - unable to handle type %d",
                 static_cast<int>(object->TypeId()));
      return Press::Refused;
  }
}

}  // namespace

bool ObjectHasBeenPressed(CSkinLayout* layout, int index) {
  if (!layout || layout->ObjectCount() == 0 || index < 0)
    return false;
  for (int at = 0; at < layout->ObjectCount(); ++at) {
    CSkinObject* object = layout->Object(at);
    if (!object || !object->HasIndex(index))
      continue;
    Press press = PressObject(object, index);
    if (press == Press::Handled)
      return true;
    if (press == Press::Refused)
      return false;
  }
  return false;
}
