#pragma once
// The main window's side of the customer view. Kept in a unit of its own:
// the tiles carry their own copy of the display flags, so this unit and the
// main data module's header never meet in one translation unit.

#include <array>
#include <memory>

class QWidget;
class TqorCustomer;

// Creates the customer view of the customer filling parent (its adapter is
// kept alive by adapterOut), makes it the global current view and redraws
// every location tab.
QWidget* NewCustomerView(TqorCustomer* customer, QWidget* parent, std::shared_ptr<void>& adapterOut);
// Frees the current customer view (the global is cleared with it).
void FreeCustomerView();
// The main refresh's redraw of every tab and tile.
void UpdateCustomerView();
// The main data module's display flags, in declared order.
void SetTileShowUserValues(const std::array<bool, 12>& flags);
