#pragma once
// Fills the window-opener registry (views/openers/u_window_openers.h) with
// every window this build has. Called once by main() before the main window
// is created.
void RegisterWindowOpeners();
