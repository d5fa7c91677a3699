#include "app/handlers.h"

#include "app/batch_thread.h"
#include "batch/convert_batch.h"
#include "batch/service_table.h"
#include "service_code.h"

namespace {

// A checked radio selects its service, and the other radios lose their
// check marks. The radio group already unchecks them when the user clicks;
// clearing them here as well keeps exactly one radio checked whatever set
// the check.
void ApplyRadioRule(Control radio) {
  if (!IsChecked(radio)) return;
  ServiceCode = FindServiceOfRadio(radio)->code;
  for (const ServiceRow& other : ServiceTable) {
    if (other.radio != radio) SetChecked(other.radio, false);
  }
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

// The layout checks the start-up service's radio; the code follows it
// before the user can act.
void OnMainWindowCreated() { ServiceCode = StartupService.code; }

void OnSinaRadioClicked() { ApplyRadioRule(Control::SinaRadio); }
void OnBaiduRadioClicked() { ApplyRadioRule(Control::BaiduRadio); }
void OnThirdServiceRadioClicked() { ApplyRadioRule(Control::ThirdServiceRadio); }

// The worker enables the four controls again when its batch ends; until
// then the service cannot change and no second batch can start.
void OnStartClicked() {
  SetText(Control::OutputEdit, "");
  for (Control control : BatchLockedControls) SetEnabled(control, false);
  StartBatchThread(ConvertBatch);
}
