#pragma once
// The forms beside the core (message dialog, login dialog, start splash) and
// what wires them in: the core itself runs without a display and asks the
// user only through the hooks installed here.

#include "core/data/dm_main.h"

class QComboBox;
class QListWidget;

// Installs the message dialog and the login dialog into the data module's
// hooks (ShowMessage, RunLoginDialog).
void InstallCoreUi(TMainDataModule* dm);

// Fills a combo box with items (text, data = value) without signalling the
// intermediate states; clear empties it first.
void FillComboBox(QComboBox* box, const TItemList& items, bool clear = true);

// Whether the Ctrl key is held; false without a graphical application.
bool IsCtrlDown();

// Checks (true) or unchecks every item of a check list.
void CheckAllItems(QListWidget* list, bool checked);
