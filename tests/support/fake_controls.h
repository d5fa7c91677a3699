// An in-memory stand-in for the main window's controls, for testing the
// batch worker without a window. Link fake_controls.cpp instead of the
// window code; every operation is logged in call order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "controls.h"

struct FakeControlState {
  Text text;
  bool checked = false;
  bool enabled = true;
};

// The state of every control, and one line per operation, such as
// "AppendText OutputEdit" or "SetEnabled SinaRadio 1".
extern std::map<Control, FakeControlState> FakeControls;
extern std::vector<std::string> FakeControlLog;

// Empties every control and the log; all controls enabled, none checked.
void ResetFakeControls();

const char* ControlName(Control control);
