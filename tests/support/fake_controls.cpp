#include "fake_controls.h"

#include <mutex>

std::map<Control, FakeControlState> FakeControls;
std::vector<std::string> FakeControlLog;

namespace {
std::mutex guard;  // the worker may run on its own thread in a test

void Log(const char* operation, Control control, const std::string& detail = "") {
  FakeControlLog.push_back(std::string(operation) + " " + ControlName(control) +
                           (detail.empty() ? "" : " " + detail));
}
}  // namespace

void ResetFakeControls() {
  std::lock_guard lock(guard);
  FakeControls.clear();
  FakeControlLog.clear();
}

const char* ControlName(Control control) {
  switch (control) {
    case Control::MakerLink: return "MakerLink";
    case Control::MainStatusBar: return "MainStatusBar";
    case Control::ThirdServiceRadio: return "ThirdServiceRadio";
    case Control::BaiduRadio: return "BaiduRadio";
    case Control::SinaRadio: return "SinaRadio";
    case Control::ServiceLabel: return "ServiceLabel";
    case Control::InputHintLabel: return "InputHintLabel";
    case Control::OutputEdit: return "OutputEdit";
    case Control::OutputGroup: return "OutputGroup";
    case Control::InputEdit: return "InputEdit";
    case Control::InputGroup: return "InputGroup";
    case Control::StartButton: return "StartButton";
  }
  return "?";
}

Text GetText(Control control) {
  std::lock_guard lock(guard);
  Log("GetText", control);
  return FakeControls[control].text;
}

void SetText(Control control, const Text& text) {
  std::lock_guard lock(guard);
  Log("SetText", control);
  FakeControls[control].text = text;
}

void AppendText(Control control, const Text& text) {
  std::lock_guard lock(guard);
  Log("AppendText", control);
  FakeControls[control].text += text;
}

bool IsChecked(Control control) {
  std::lock_guard lock(guard);
  Log("IsChecked", control);
  return FakeControls[control].checked;
}

void SetChecked(Control control, bool checked) {
  std::lock_guard lock(guard);
  Log("SetChecked", control, checked ? "1" : "0");
  FakeControls[control].checked = checked;
}

void SetEnabled(Control control, bool enabled) {
  std::lock_guard lock(guard);
  Log("SetEnabled", control, enabled ? "1" : "0");
  FakeControls[control].enabled = enabled;
}
