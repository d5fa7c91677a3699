// The handlers bound to the window's events at start-up, and the table that
// binds them. All run on the GUI thread, take nothing and return nothing.
#pragma once

#include <span>

#include "controls.h"

void OnMainWindowCreated();
void OnSinaRadioClicked();
void OnBaiduRadioClicked();
void OnThirdServiceRadioClicked();
void OnStartClicked();

using Handler = void (*)();

struct ClickBinding {
  Control source;
  Handler handler;
};

// The handler of the window's Created event, and of each control's Clicked
// event; a control without a row has no handler.
struct EventBindings {
  Handler created;
  std::span<const ClickBinding> clicked;
};

extern const EventBindings MainWindowBindings;
