/*
 * Table-driven tests for the three functions that turn a key press into a focus or radio move,
 * with no window involved. DecideKey first maps a key, its modifiers and the focused control to an
 * action; NextTabStop and NextRadio then find the target of a move. Both ask a predicate which
 * controls can take the focus, and AllBut builds it here from a set of disabled ones. An empty
 * optional means that no control has the focus, or that a search found none.
 */
#include "app/keyboard.h"

#include <set>

#include <gtest/gtest.h>

#include "fake_controls.h"

namespace {

// Ctrl or Alt turns each listed key into None, Esc included, so system and edit-box shortcuts stay
// out of the window's way. Shift only changes the direction of Tab: Shift+Up on a radio is still
// RadioPrevious.
TEST(DecideKeyTest, KeysTheWindowHandlesItself) {
  struct Case {
    Key key;
    bool shift;
    bool ctrlOrAlt;
    std::optional<Control> focused;
    KeyAction action;
  };
  const Case cases[] = {
      // Esc closes from anywhere, even with no control focused.
      {Key::Escape, false, false, Control::InputEdit, KeyAction::CloseWindow},
      {Key::Escape, false, false, Control::StartButton, KeyAction::CloseWindow},
      {Key::Escape, true, false, std::nullopt, KeyAction::CloseWindow},
      {Key::Escape, false, true, Control::InputEdit, KeyAction::None},
      {Key::Tab, false, false, Control::InputEdit, KeyAction::FocusNext},
      {Key::Tab, true, false, Control::OutputEdit, KeyAction::FocusPrevious},
      {Key::Tab, false, true, Control::InputEdit, KeyAction::None},
      {Key::Tab, false, false, std::nullopt, KeyAction::FocusNext},
      // Arrows move among the radios only; in the edit boxes they move the caret.
      {Key::Right, false, false, Control::SinaRadio, KeyAction::RadioNext},
      {Key::Down, false, false, Control::ThirdServiceRadio, KeyAction::RadioNext},
      {Key::Left, false, false, Control::BaiduRadio, KeyAction::RadioPrevious},
      {Key::Up, true, false, Control::SinaRadio, KeyAction::RadioPrevious},
      {Key::Left, false, false, Control::InputEdit, KeyAction::None},
      {Key::Down, false, false, Control::StartButton, KeyAction::None},
      {Key::Right, false, false, std::nullopt, KeyAction::None},
      {Key::Right, false, true, Control::SinaRadio, KeyAction::None},
      {Key::Other, false, false, Control::SinaRadio, KeyAction::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideKey(c.key, c.shift, c.ctrlOrAlt, c.focused), c.action)
        << "key " << static_cast<int>(c.key) << " on "
        << (c.focused ? ControlName(*c.focused) : "nothing");
  }
}

// The lambda captures its own copy of the set, because the parameter is gone by the time the
// predicate is called; a reference would dangle.
CanFocus AllBut(std::set<Control> disabled) {
  return [disabled](Control control) { return disabled.count(control) == 0; };
}

// The same four controls that ConvertBatch enables again when a batch ends.
const std::set<Control> BatchLocked = {Control::SinaRadio, Control::BaiduRadio,
                                       Control::ThirdServiceRadio, Control::StartButton};

// The starting control need not be able to take the focus itself. From a disabled StartButton the
// forward search wraps round to InputEdit. With no start, forwards begins at InputEdit and
// backwards at StartButton.
TEST(NextTabStopTest, WalksTheRingAndSkipsWhatCannotTakeTheFocus) {
  struct Case {
    std::optional<Control> from;
    bool backwards;
    std::set<Control> disabled;
    std::optional<Control> next;
  };
  const Case cases[] = {
      {Control::InputEdit, false, {}, Control::OutputEdit},
      {Control::OutputEdit, false, {}, Control::SinaRadio},
      {Control::StartButton, false, {}, Control::InputEdit},
      {Control::InputEdit, true, {}, Control::StartButton},
      {Control::SinaRadio, true, {}, Control::OutputEdit},
      {std::nullopt, false, {}, Control::InputEdit},
      {std::nullopt, true, {}, Control::StartButton},
      // During a batch only the two edit boxes are left.
      {Control::OutputEdit, false, BatchLocked, Control::InputEdit},
      {Control::InputEdit, true, BatchLocked, Control::OutputEdit},
      // The focus sat on the button that a batch has just disabled.
      {Control::StartButton, false, BatchLocked, Control::InputEdit},
      {std::nullopt, true, BatchLocked, Control::OutputEdit},
      {Control::InputEdit, false, {Control::OutputEdit, Control::SinaRadio}, Control::BaiduRadio},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextTabStop(c.from, c.backwards, AllBut(c.disabled)), c.next)
        << "from " << (c.from ? ControlName(*c.from) : "nothing") << (c.backwards ? " back" : "");
  }
  // When nothing can take the focus, the search must stop after one round and report nothing
  // instead of circling for ever.
  EXPECT_EQ(NextTabStop(Control::InputEdit, false, [](Control) { return false; }), std::nullopt);
}

// The radios form a ring of their own: ThirdServiceRadio wraps to SinaRadio and does not go on to
// StartButton, as Tab would. A disabled radio is stepped over, and a fully disabled group gives
// nullopt.
TEST(NextRadioTest, WrapsWithinTheGroup) {
  struct Case {
    Control from;
    bool backwards;
    std::set<Control> disabled;
    std::optional<Control> next;
  };
  const Case cases[] = {
      {Control::SinaRadio, false, {}, Control::BaiduRadio},
      {Control::BaiduRadio, false, {}, Control::ThirdServiceRadio},
      {Control::ThirdServiceRadio, false, {}, Control::SinaRadio},
      {Control::SinaRadio, true, {}, Control::ThirdServiceRadio},
      {Control::BaiduRadio, true, {}, Control::SinaRadio},
      {Control::SinaRadio, false, {Control::BaiduRadio}, Control::ThirdServiceRadio},
      {Control::SinaRadio, false, BatchLocked, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextRadio(c.from, c.backwards, AllBut(c.disabled)), c.next)
        << "from " << ControlName(c.from) << (c.backwards ? " back" : "");
  }
}

}  // namespace
