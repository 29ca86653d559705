#pragma once
// The main window's side of the customer view: the adapter of the model's
// customer to the tiles and the global current view.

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
