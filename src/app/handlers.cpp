#include "app/handlers.h"

#include "app/batch_thread.h"
#include "app/service_code.h"
#include "batch/convert_batch.h"

namespace {

// Each radio selects one service; the other two lose their check marks.
// The radio group already unchecks them when the user clicks; clearing them
// here as well keeps exactly one radio checked whatever set the check.
struct RadioRule {
  Control radio;
  int serviceCode;
  Control uncheckFirst;
  Control uncheckSecond;
};

// clang-format off
constexpr RadioRule SinaRule  {Control::SinaRadio,         2, Control::BaiduRadio, Control::ThirdServiceRadio};
constexpr RadioRule BaiduRule {Control::BaiduRadio,        3, Control::SinaRadio,  Control::ThirdServiceRadio};
constexpr RadioRule ThirdRule {Control::ThirdServiceRadio, 4, Control::SinaRadio,  Control::BaiduRadio};
// clang-format on

void ApplyRadioRule(const RadioRule& rule) {
  if (!IsChecked(rule.radio)) return;
  ServiceCode = rule.serviceCode;
  SetChecked(rule.uncheckFirst, false);
  SetChecked(rule.uncheckSecond, false);
}

// clang-format off
constexpr ClickBinding ClickBindings[] = {
  {Control::SinaRadio,         OnSinaRadioClicked},
  {Control::BaiduRadio,        OnBaiduRadioClicked},
  {Control::ThirdServiceRadio, OnThirdServiceRadioClicked},
  {Control::StartButton,       OnStartClicked},
};
// clang-format on

}  // namespace

const EventBindings MainWindowBindings{OnMainWindowCreated, ClickBindings};

// The layout checks SinaRadio; the code follows it before the user can act.
void OnMainWindowCreated() { ServiceCode = 2; }

void OnSinaRadioClicked() { ApplyRadioRule(SinaRule); }
void OnBaiduRadioClicked() { ApplyRadioRule(BaiduRule); }
void OnThirdServiceRadioClicked() { ApplyRadioRule(ThirdRule); }

// The worker enables the four controls again when its batch ends; until
// then the service cannot change and no second batch can start.
void OnStartClicked() {
  SetText(Control::OutputEdit, "");
  for (Control control : BatchLockedControls) SetEnabled(control, false);
  StartBatchThread(ConvertBatch);
}
