// The keyboard as typed into the program.
#include <gtest/gtest.h>

#include "tessaro_process.h"
#include "user_input.h"

namespace {

// gtest builds a new fixture for each test, so each has its own TessaroProcess and no text or
// focus carries over from the test before.
class KeysFromOutside : public testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no keys are sent when the program
  // has no window to take them.
  void SetUp() override { ASSERT_TRUE(program_.Started()) << "no window from " TESSARO_EXE; }
  TessaroProcess program_;
};

TEST_F(KeysFromOutside, TabVisitsTheSixFocusableControlsInOrderAndShiftTabGoesBack) {
  ClickOn(program_.Handle(Control::InputEdit));
  ASSERT_TRUE(WaitFor([&] { return program_.HasFocus(Control::InputEdit); }));
  // The list ends with the box the test starts in: six Tabs close the circle, and one Shift+Tab
  // from there must land on StartButton again.
  const Control forwards[] = {Control::OutputEdit, Control::SinaRadio, Control::BaiduRadio,
                              Control::ThirdServiceRadio, Control::StartButton, Control::InputEdit};
  // The focus is awaited before the next Tab is sent, because a Tab queued early could move it on
  // before the check sees it.
  for (Control next : forwards) {
    PressKey(VK_TAB);
    EXPECT_TRUE(WaitFor([&] { return program_.HasFocus(next); })) << static_cast<int>(next);
  }
  PressKey(VK_TAB, true);
  EXPECT_TRUE(WaitFor([&] { return program_.HasFocus(Control::StartButton); }));
  // Tab moves the focus only: no radio got checked on the way.
  EXPECT_TRUE(program_.IsChecked(Control::SinaRadio));
  EXPECT_FALSE(program_.IsChecked(Control::BaiduRadio));
  // A multiline edit box can take Tab as a character, so empty texts show that it was used for
  // moving only.
  EXPECT_EQ(program_.TextOf(Control::InputEdit), "");
  EXPECT_EQ(program_.TextOf(Control::OutputEdit), "");
}

TEST_F(KeysFromOutside, EnterStartsANewLineAndKeepsTheFocus) {
  for (Control box : {Control::InputEdit, Control::OutputEdit}) {
    ClickOn(program_.Handle(box));
    TypeKeys("a");
    PressKey(VK_RETURN);
    TypeKeys("b");
    // An edit box stores a line break as CR LF, so the keys a, Enter, b read back as four
    // characters.
    EXPECT_TRUE(WaitFor([&] { return program_.TextOf(box) == "a\r\nb"; })) << program_.TextOf(box);
    EXPECT_TRUE(program_.HasFocus(box));
  }
}

TEST_F(KeysFromOutside, EscapeInTheInputBoxEndsTheProcess) {
  ClickOn(program_.Handle(Control::InputEdit));
  ASSERT_TRUE(WaitFor([&] { return program_.HasFocus(Control::InputEdit); }));
  PressKey(VK_ESCAPE);
  // Starts at a value other than the expected 0, so an exit code that was never filled in cannot
  // pass.
  DWORD exitCode = 99;
  ASSERT_TRUE(program_.WaitForExit(ExitLimitMilliseconds, &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(KeysFromOutside, EscapeOnTheStartButtonEndsTheProcess) {
  ClickOn(program_.Handle(Control::InputEdit));
  // Going backwards from the input box wraps round to StartButton, which gives it the focus
  // without the click that would start a batch.
  PressKey(VK_TAB, true);
  ASSERT_TRUE(WaitFor([&] { return program_.HasFocus(Control::StartButton); }));
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(program_.WaitForExit(ExitLimitMilliseconds));
}

}  // namespace
