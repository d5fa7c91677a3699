#include "app/handlers.h"

#include <gtest/gtest.h>

#include "app/batch_thread.h"
#include "batch/convert_batch.h"
#include "fake_controls.h"
#include "service_code.h"

// Stand-ins for the worker and its thread: the handlers only start it.
void ConvertBatch() { FakeControlLog.push_back("ConvertBatch"); }

namespace {
// The routine last handed to StartBatchThread, or null if there was none since SetUp.
void (*StartedRoutine)() = nullptr;
}  // namespace

// Defined outside the unnamed namespace so that the handlers' call links to it. It notes the
// routine without running it, so no test starts a thread.
void StartBatchThread(void (*routine)()) {
  FakeControlLog.push_back("StartBatchThread");
  StartedRoutine = routine;
}

namespace {

using Log = std::vector<std::string>;

class HandlersTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetFakeControls();
    StartedRoutine = nullptr;
    // No service has the code 0 in these tests, so an expected code must have been written by the
    // handler under test.
    ServiceCode = 0;
  }

  // Gives the handler of the first binding for the control, or null when it has none; callers that
  // invoke the result directly rely on a binding being there.
  static Handler ClickHandlerOf(Control control) {
    for (const ClickBinding& binding : MainWindowBindings.clicked) {
      if (binding.source == control) return binding.handler;
    }
    return nullptr;
  }
};

TEST_F(HandlersTest, CreatedSetsTheSinaCodeAndTouchesNoControl) {
  MainWindowBindings.created();
  EXPECT_EQ(ServiceCode, 2);
  EXPECT_EQ(FakeControlLog, Log{});
}

// The handlers run through the bindings, as the window calls them.
TEST_F(HandlersTest, ACheckedRadioSelectsItsServiceAndUnchecksTheOthers) {
  struct Case {
    Control radio;
    int code;
    Log log;
  };
  const Case cases[] = {
      {Control::SinaRadio, 2,
       {"IsChecked SinaRadio", "SetChecked BaiduRadio 0", "SetChecked ThirdServiceRadio 0"}},
      {Control::BaiduRadio, 3,
       {"IsChecked BaiduRadio", "SetChecked SinaRadio 0", "SetChecked ThirdServiceRadio 0"}},
      {Control::ThirdServiceRadio, 4,
       {"IsChecked ThirdServiceRadio", "SetChecked SinaRadio 0", "SetChecked BaiduRadio 0"}},
  };
  for (const Case& c : cases) {
    // Clears the log and the states of the case before, since each case compares the whole log.
    ResetFakeControls();
    for (Control radio : {Control::SinaRadio, Control::BaiduRadio, Control::ThirdServiceRadio}) {
      FakeControls[radio].checked = true;  // the handler must clear the other two
    }
    // A code that no case expects, so a handler that leaves it alone fails.
    ServiceCode = 9;
    const Handler handler = ClickHandlerOf(c.radio);
    ASSERT_NE(handler, nullptr) << ControlName(c.radio);
    handler();
    EXPECT_EQ(ServiceCode, c.code) << ControlName(c.radio);
    EXPECT_EQ(FakeControlLog, c.log);
    for (Control radio : {Control::SinaRadio, Control::BaiduRadio, Control::ThirdServiceRadio}) {
      EXPECT_EQ(FakeControls[radio].checked, radio == c.radio) << ControlName(radio);
    }
  }
}

TEST_F(HandlersTest, ARadioThatDoesNotReadAsCheckedChangesNothing) {
  for (Control radio : {Control::SinaRadio, Control::BaiduRadio, Control::ThirdServiceRadio}) {
    ResetFakeControls();
    // The clicked radio is left unchecked in each pass. For BaiduRadio and ThirdServiceRadio,
    // SinaRadio is checked instead, which agrees with the code 2 set below.
    FakeControls[Control::SinaRadio].checked = radio != Control::SinaRadio;
    ServiceCode = 2;
    ClickHandlerOf(radio)();
    EXPECT_EQ(ServiceCode, 2) << ControlName(radio);
    // The one entry is the handler's own question; any SetChecked after it would make the log
    // differ.
    EXPECT_EQ(FakeControlLog, Log{std::string("IsChecked ") + ControlName(radio)});
  }
}

TEST_F(HandlersTest, StartEmptiesTheOutputLocksTheFourControlsThenStartsTheWorker) {
  FakeControls[Control::OutputEdit].text = "answers of the last batch\r\n";
  ClickHandlerOf(Control::StartButton)();
  // The order matters: were the worker started first, emptying the output could wipe its first
  // answers, and a second click could start another batch before the button is locked.
  EXPECT_EQ(FakeControlLog, (Log{"SetText OutputEdit", "SetEnabled SinaRadio 0",
                                 "SetEnabled BaiduRadio 0", "SetEnabled ThirdServiceRadio 0",
                                 "SetEnabled StartButton 0", "StartBatchThread"}));
  EXPECT_EQ(FakeControls[Control::OutputEdit].text, "");
  // Only the address is handed over. The log above has no "ConvertBatch" entry, so the handler did
  // not run the worker itself.
  EXPECT_EQ(StartedRoutine, &ConvertBatch);
}

TEST_F(HandlersTest, OnlyTheRadiosAndTheStartButtonHaveClickHandlers) {
  // Walks the control values 0 to 11 by number; a control numbered higher is not covered until
  // this bound is raised.
  for (int i = 0; i < 12; ++i) {
    const Control control = static_cast<Control>(i);
    const bool bound = control == Control::SinaRadio || control == Control::BaiduRadio ||
                       control == Control::ThirdServiceRadio || control == Control::StartButton;
    EXPECT_EQ(ClickHandlerOf(control) != nullptr, bound) << ControlName(control);
  }
}

}  // namespace
