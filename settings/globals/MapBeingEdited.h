// The location editor opens the map properties page for one map of the location it edits, a new
// one or the one selected in its maps list; the properties page, pushed over the editor, asks the
// page below it for that map. The editor keeps the map (and whether it was being added) until the
// properties page reports back through the editor's OnRefreshPage, after which the properties
// page no longer touches it: the editor may have discarded a new map that got no address.
#pragma once

class CMapImage;

class CMapBeingEditedSource {
 public:
  // The map the page above edits; null when none was chosen.
  [[nodiscard]] virtual CMapImage* GetMapBeingEdited() = 0;

 protected:
  ~CMapBeingEditedSource() = default;
};
