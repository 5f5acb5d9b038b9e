// Reading the two bodies of a conditional object and painting the one its condition chooses.
// The one-line form takes exactly the next object as its body; the block form everything up
// to ";ELSE" or ";END", and after ";ELSE" an else body up to ";END".
#include "skin/objects/SkinConditionalObject.h"

#include "core/locations/WeatherForecast.h"
#include "core/signalling/Verify.h"
#include "skin/conditions/SkinConditionEvaluator.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinPaintRequest.h"
#include "skin/objects/SkinTextObject.h"

// Parsing the command line cuts the condition text out of it and reads the bodies as nested
// layouts from the same reader the surrounding skin uses. Each paint with a true body evaluates
// the condition again, keeps the result in m_LastResult and hands the chosen body to the context's
// paint callback. An object without a true body takes another path and can only draw a text object
// built from its own further lines. Index lookups are passed on to the active body.
CSkinConditionalObject::CSkinConditionalObject(CSkinLayout* owner, int lineNumber)
    : CSkinObject(owner, lineNumber, SkinObjectType::Conditional, false) {}

CSkinConditionalObject::~CSkinConditionalObject() = default;

bool CSkinConditionalObject::ParseLine(int index, const std::u16string& line,
                                       const SkinParseContext& context) {
  if (index == 0)
    return ParseCommandLine(line, context);
  if (m_InlineText) {
    // The text object numbers its own lines from the one after ";TEXT" less one; a line that
    // would not follow on from its last is not its.
    int textIndex = index - 2;
    if (textIndex == static_cast<int>(m_InlineText->Lines().size()))
      (void)m_InlineText->TakeLine(textIndex, line, context);
    return false;
  }
  if (line.find(u";TEXT") != std::u16string::npos)
    m_InlineText = std::make_unique<CSkinTextObject>(Owner(), LineNumber());
  // Any other line was only ever stored, never used; it is consumed the same way.
  return false;
}

bool CSkinConditionalObject::ParseCommandLine(const std::u16string& original,
                                              const SkinParseContext& context) {
  if (original.size() <= 4)
    return true;
  m_SingleObjectBody = true;
  std::u16string line = original;
  size_t negation = line.find(u"-NOT-");
  if (negation != std::u16string::npos) {
    m_Negate = true;
    // "-NOT-" shrinks to a single dash so that the cuts below work the same with and without it:
    // ";IF-NOT-CURRENT" becomes ";IF-CURRENT", which leaves "CURRENT" as the condition.
    line = line.substr(0, negation) + u"-" + line.substr(negation + 5);
  }
  size_t begin = line.find(u"-BEGIN");
  if (begin != std::u16string::npos) {
    m_SingleObjectBody = false;
    size_t firstDash = line.find(u'-');
    // ";IF-CURRENT-BEGIN" has its dashes at 3 and 11, so 7 characters are taken from position 4:
    // "CURRENT". When "-BEGIN" itself holds the first dash, the length is set to 0, because the
    // unsigned subtraction would wrap round.
    m_Condition = line.substr(firstDash + 1, begin > firstDash ? begin - firstDash - 1 : 0);
  } else {
    m_Condition = line.substr(4);
  }
  int limit = m_SingleObjectBody ? 1 : CSkinLayout::FileObjectLimit;
  std::optional<std::u16string> stopLine;
  // Both bodies advance the same reader and line counter, so the true body must be read first; the
  // line it stopped at tells whether an else body follows.
  m_TrueBody = ReadBody(context, limit, stopLine);
  if (!m_SingleObjectBody && stopLine && stopLine->find(u";ELSE") != std::u16string::npos) {
    std::optional<std::u16string> elseStop;
    m_ElseBody = ReadBody(context, CSkinLayout::FileObjectLimit, elseStop);
  }
  return !m_SingleObjectBody;
}

std::unique_ptr<CSkinLayout> CSkinConditionalObject::ReadBody(
    const SkinParseContext& context, int objectLimit, std::optional<std::u16string>& stopLine) {
  if (!context.reader || !context.lineCounter || !context.layout)
    return nullptr;
  auto body = std::make_unique<CSkinLayout>(context.layout, this);
  std::u16string name = context.layout->GetName();
  if (name.empty())
    name = context.layout->Root()->GetName();
  (void)body->SetSkinFile(&name, false, false);
  std::u16string folder = context.layout->GetSkinFolder();
  body->SetSkinFolder(&folder);
  stopLine = body->ParseSkin(*context.reader, context.reference.rect, context.reference.hiRes,
                             *context.lineCounter, objectLimit);
  // A body that read no object paints nothing and answers for no index.
  if (!stopLine)
    return nullptr;
  return body;
}

// Key navigation uses this to find the slot that holds an index, also when the index belongs to an
// object inside the active body.
bool CSkinConditionalObject::HasIndex(int index) {
  if (index == GetObjectIndex())
    return true;
  CSkinLayout* body = ActiveBody();
  return body && body->HasObjectIndex(index);
}

bool CSkinConditionalObject::PlaceAndPaint(const RECT&, RECT*, bool, bool) { return true; }

void CSkinConditionalObject::Paint(const SkinPaintContext& context) {
  if (!m_TrueBody) {
    PaintFallback(context);
    return;
  }
  // Starting from false makes a missing condition or location count as not met. The negation below
  // still applies, so a negated condition without a location paints the true body.
  m_LastResult = false;
  if (m_Condition && context.location) {
    SkinConditionInputs inputs;
    inputs.object = this;
    inputs.location = context.location;
    inputs.record = context.record;
    inputs.daylight = context.daylight;
    inputs.forecastMode = context.forecastMode;
    inputs.utcNow = context.utcNow;
    inputs.localNow = context.localNow;
    inputs.paintRect = context.origin;
    m_LastResult = CSkinConditionEvaluator(inputs).Evaluate(*m_Condition);
  }
  if (m_Negate)
    m_LastResult = !m_LastResult;
  if (m_LastResult)
    PaintBody(m_TrueBody.get(), context, 1);
  else
    PaintBody(m_ElseBody.get(), context, 2);
}

void CSkinConditionalObject::PaintBody(CSkinLayout* body, const SkinPaintContext& context,
                                       int which) {
  // This is the normal case for an unmet condition without an else part.
  if (!body) {
    if (context.debug3)
      DebugLog(u"Conditional: Condition %d selected - no body", which);
    return;
  }
  if (context.debug3)
    DebugLog(u"Conditional: Condition %d selected - executing", which);
  const SkinPaintRequest request = ChildPaintRequest(context, context.origin, context.selected);
  if (context.paintLayout) context.paintLayout(body, request);
  if (context.debug3)
    DebugLog(u"Conditional: Condition %d selected - execution done", which);
}

// Without a true body only the current-conditions and forecast words are looked at, and only
// the inline text object can be drawn.
void CSkinConditionalObject::PaintFallback(const SkinPaintContext& context) {
  if (!m_Condition || !context.location)
    return;
  CWeatherForecast& location = *context.location;
  // Record and daylight are replaced in a copy, for the text object alone; the caller's context
  // keeps its own values.
  SkinPaintContext inner = context;
  if (m_Condition->find(u"CURRENT") != std::u16string::npos &&
      location.IsCurrentObservation(context.record)) {
    if (!m_InlineText) {
      if (context.debug3)
        DebugLog(u"Conditional: Condition Current - no body");
      return;
    }
    if (context.debug3)
      DebugLog(u"Conditional: Condition Current");
    inner.record = location.GetCurrentConditions();
  } else if (m_Condition->find(u"FORECAST") != std::u16string::npos &&
             location.IsForecastRecord(context.record)) {
    SYSTEMTIME today = context.localNow;
    // The time is cut to midnight, so at 14:35:20 the search uses 00:00:00 of the same local day.
    today.wHour = today.wMinute = today.wSecond = today.wMilliseconds = 0;
    CWeatherRecord* day = location.m_ForecastList.FindFirstDay(&today);
    if (!day)
      return;
    if (!m_InlineText) {
      if (context.debug3)
        DebugLog(u"Conditional: Forecast Forecast - no body");
      return;
    }
    if (context.debug3)
      DebugLog(u"Conditional: Forecast Forecast");
    inner.record = day;
    inner.daylight = true;
  } else {
    return;
  }
  // Both branches above have returned if there is no text object, so it exists here.
  NV_VERIFY(m_InlineText);
  m_InlineText->BeginPaint(context.dc, context.origin, context.debug1);
  m_InlineText->Paint(inner);
  m_InlineText->EndPaint();
}

// The condition is logged as stored, without its "-NOT-" and "-BEGIN" parts.
void CSkinConditionalObject::DebugPrint(int number) {
  if (m_Condition)
    DebugLog(u"Object #%d: Conditional %s: position %d,%d  size %d %d", number,
             m_Condition->c_str(), m_X, m_Y, m_Width, m_Height);
  else
    DebugLog(u"Object #%d: Conditional: position %d,%d  size %d %d", number, m_X, m_Y, m_Width,
             m_Height);
}
