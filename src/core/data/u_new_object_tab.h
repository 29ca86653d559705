#pragma once
// What the new-object wizards need of the customer view. The core has no
// widgets: the view's location tab implements this and the main window
// tells the data module how to reach the current one.

#include "core/model/u_qor_rect.h"

class TqorLocation;
class TqorObject;

class IqorLocationTab {
public:
    virtual ~IqorLocationTab() = default;
    // The location the tab shows (not owned); null for a tab without one.
    virtual TqorLocation* Location() const = 0;
    // A free place for a new tile of that size (never fails: a default place
    // when the tab is full).
    virtual TRect GetPositionForNewObject(int ObjectHeight, int ObjectWidth) const = 0;
    // Shows the tile of an object that was just stored in the tab's location.
    virtual void AddObject(TqorObject* aQorObject) = 0;
};
