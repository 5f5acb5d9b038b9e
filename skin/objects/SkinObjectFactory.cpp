// The one place that knows which class builds which kind of skin object. Kinds without a class
// of their own yet are plain objects: they keep their lines and paint nothing.
#include "skin/layout/SkinObject.h"
#include "skin/objects/SkinCommandObject.h"
#include "skin/objects/SkinConditionalObject.h"
#include "skin/objects/SkinCustomObject.h"
#include "skin/objects/SkinDrawObject.h"
#include "skin/objects/SkinGraphObject.h"
#include "skin/objects/SkinImageObject.h"
#include "skin/objects/SkinLocationObject.h"
#include "skin/objects/SkinSelectCurrentObject.h"
#include "skin/objects/SkinSelectForecastObject.h"
#include "skin/objects/SkinSubViewWithTouchObject.h"
#include "skin/objects/SkinTextObject.h"
#include "skin/objects/SkinTimeObject.h"

// Picks the class that parses and paints a given kind and hands the new object to the caller, who
// owns it. Owner and line number are passed on unchanged, and the result is used through the
// CSkinObject interface. A new kind needs its own case here: without one it still compiles and
// quietly becomes a plain object, as SkipFirstForecast does.
std::unique_ptr<CSkinObject> CreateSkinObject(CSkinLayout* owner, int lineNumber,
                                              SkinObjectType type, bool touchOnly) {
  switch (type) {
    case SkinObjectType::Text:
      return std::make_unique<CSkinTextObject>(owner, lineNumber);
    case SkinObjectType::Time:
      return std::make_unique<CSkinTimeObject>(owner, lineNumber);
    case SkinObjectType::SelectCurrent:
      return std::make_unique<CSkinSelectCurrentObject>(owner, lineNumber);
    // Both kinds share one class, so the type goes along: it decides how the command line is read
    // and how many numbers the steps line may hold.
    case SkinObjectType::SelectForecast:
    case SkinObjectType::Historical:
      return std::make_unique<CSkinSelectForecastObject>(owner, lineNumber, type);
    case SkinObjectType::Custom:
      return std::make_unique<CSkinCustomObject>(owner, lineNumber);
    case SkinObjectType::Location:
      return std::make_unique<CSkinLocationObject>(owner, lineNumber);
    case SkinObjectType::Command:
      return std::make_unique<CSkinCommandObject>(owner, lineNumber);
    case SkinObjectType::Graph:
      return std::make_unique<CSkinGraphObject>(owner, lineNumber);
    case SkinObjectType::Image:
      return std::make_unique<CSkinImageObject>(owner, lineNumber);
    case SkinObjectType::Draw:
      return std::make_unique<CSkinDrawObject>(owner, lineNumber);
    case SkinObjectType::Conditional:
      return std::make_unique<CSkinConditionalObject>(owner, lineNumber);
    // Of the classes with their own case, this is the one that receives touchOnly; for the others
    // the caller's flag is dropped here.
    case SkinObjectType::SubViewWithTouch:
      return std::make_unique<CSkinSubViewWithTouchObject>(owner, lineNumber, touchOnly);
    // The plain object has no class to imply its kind, so type and touchOnly are both stored in
    // it.
    default:
      return std::make_unique<CSkinObject>(owner, lineNumber, type, touchOnly);
  }
}
