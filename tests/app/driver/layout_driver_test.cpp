// The window as another program sees it: sizes, parents, classes, styles,
// texts and states against the layout table.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "app/layout.h"
#include "tessaro_process.h"

namespace {

// Gives the class name in one comparable form: anything up to and including a '!' is cut, and the
// rest is lowered, so "x!Button" becomes "button".
std::string ClassNameOf(HWND window) {
  char name[128] = {};
  GetClassNameA(window, name, sizeof name);
  std::string text(name);
  // Classes of the common controls 6 may carry their assembly's version.
  if (const size_t bang = text.find('!'); bang != std::string::npos) text.erase(0, bang + 1);
  // Window class names ignore case, so the rules hold lower case only. The unsigned char parameter
  // matters because tolower is undefined for negative values other than EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// What each kind must and must not have. A button's or a static's type is
// a number in the low bits, not a flag, so it is compared on its own.
struct KindRule {
  ControlKind kind;
  const char* className;
  // The style bits that hold the type number; 0 for a kind without one, which skips the type
  // comparison.
  DWORD typeMask;
  DWORD type;
  // Bits that must all be set; 0 demands nothing.
  DWORD required;
  // Bits of which not one may be set.
  DWORD forbidden;
  // Like required, but for the extended style.
  DWORD exRequired;
};

// clang-format off
const KindRule KindRules[] = {
  {ControlKind::EditBox,     "edit",               0, 0,
   WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_TABSTOP,
   WS_HSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_READONLY | ES_PASSWORD | ES_UPPERCASE | ES_LOWERCASE | ES_CENTER | ES_RIGHT | WS_BORDER,
   WS_EX_CLIENTEDGE},
  {ControlKind::GroupBox,    "button",             BS_TYPEMASK, BS_GROUPBOX, 0, WS_TABSTOP, 0},
  {ControlKind::Label,       "static",             SS_TYPEMASK, SS_LEFT, SS_CENTERIMAGE,
   WS_BORDER | SS_SUNKEN | WS_TABSTOP, 0},
  // The button class moves WS_TABSTOP to whichever radio is checked.
  {ControlKind::RadioBox,    "button",             BS_TYPEMASK, BS_AUTORADIOBUTTON, 0,
   BS_PUSHLIKE | BS_FLAT | BS_LEFTTEXT | BS_RIGHTBUTTON, 0},
  {ControlKind::Button,      "button",             BS_TYPEMASK, BS_PUSHBUTTON, WS_TABSTOP, BS_FLAT, 0},
  {ControlKind::StatusBar,   "msctls_statusbar32", 0, 0, 0, SBARS_SIZEGRIP | WS_TABSTOP, 0},
  {ControlKind::HyperLinker, "tessarohyperlinker", 0, 0, 0, WS_BORDER | WS_TABSTOP, 0},
};
// clang-format on

const KindRule& RuleOf(ControlKind kind) {
  // The result is dereferenced without a test for the end, so every kind used in LayoutTable needs
  // a row in KindRules.
  return *std::find_if(std::begin(KindRules), std::end(KindRules),
                       [&](const KindRule& rule) { return rule.kind == kind; });
}

class LayoutFromOutside : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(program_.Started()) << "no window from " TESSARO_EXE; }
  TessaroProcess program_;
};

TEST_F(LayoutFromOutside, WindowIsCentredFixedAndCaptioned) {
  HWND window = program_.Window();
  RECT rect;
  GetWindowRect(window, &rect);
  const ScreenPoint origin = CentredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(rect.left, origin.x);
  EXPECT_EQ(rect.top, origin.y);
  // GetWindowRect measures the outer window, so 948 by 626 includes the caption and the frame.
  EXPECT_EQ(rect.right - rect.left, 948);
  EXPECT_EQ(rect.bottom - rect.top, 626);

  const DWORD style = GetWindowLongA(window, GWL_STYLE);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Comparing the whole value keeps a window
  // with only one of them from passing.
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_POPUP | WS_CHILD));
  const DWORD exStyle = GetWindowLongA(window, GWL_EXSTYLE);
  EXPECT_TRUE(exStyle & WS_EX_APPWINDOW) << "a taskbar button";
  EXPECT_FALSE(exStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW));
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);

  char caption[32] = {};
  GetWindowTextA(window, caption, sizeof caption);
  EXPECT_STREQ(caption, "Tessaro");
  // Typed input goes to the foreground window, so the other driver tests rely on this as well.
  EXPECT_EQ(GetForegroundWindow(), window);
  EXPECT_TRUE(program_.HasFocus(Control::InputEdit)) << "ready for a paste";
}

TEST_F(LayoutFromOutside, EveryControlAsTheTableSays) {
  for (const LayoutRow& row : LayoutTable) {
    // Adds the row's name to each failure in this pass of the loop, since the checks themselves do
    // not say which control they look at.
    SCOPED_TRACE(std::string(row.name));
    HWND control = program_.Handle(row.control);
    // Fatal, because everything below needs a real handle; the rows after this one are then not
    // checked either.
    ASSERT_NE(control, nullptr) << "not found under its parent";
    const KindRule& rule = RuleOf(row.kind);
    EXPECT_EQ(ClassNameOf(control), rule.className);

    const DWORD style = GetWindowLongA(control, GWL_STYLE);
    if (rule.typeMask) {
      // The numbers overlap as bits: BS_GROUPBOX is 7 and BS_AUTORADIOBUTTON is 9, so both have
      // the lowest bit set and a plain flag test would take one for the other.
      EXPECT_EQ(style & rule.typeMask, rule.type);
    }
    // Comparing with the full set, not with zero, makes one missing bit fail even when the others
    // are there.
    EXPECT_EQ(style & rule.required, rule.required);
    EXPECT_EQ(style & rule.forbidden, 0u);
    EXPECT_EQ(GetWindowLongA(control, GWL_EXSTYLE) & rule.exRequired, rule.exRequired);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_TRUE(IsWindowEnabled(control));

    // The status bar's place follows from the window's client area, so it is checked in a test of
    // its own below.
    if (row.kind != ControlKind::StatusBar) {
      RECT rect;
      GetWindowRect(control, &rect);
      // The table's positions are relative to the parent, while GetWindowRect gives screen
      // positions. The count of 2 maps both corners: with the parent's client area at (100, 50), a
      // control at (110, 70) on the screen becomes (10, 20).
      MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
      EXPECT_EQ(rect.left, row.rect.left);
      EXPECT_EQ(rect.top, row.rect.top);
      EXPECT_EQ(rect.right - rect.left, row.rect.width);
      EXPECT_EQ(rect.bottom - rect.top, row.rect.height);
    }
    // The status bar answers WM_GETTEXT with its first part.
    EXPECT_EQ(program_.TextOf(row.control), row.text);
    if (row.kind == ControlKind::RadioBox) {
      EXPECT_EQ(program_.IsChecked(row.control), row.checked);
    }
  }
}

TEST_F(LayoutFromOutside, StatusBarDocksAlongTheWholeBottomEdge) {
  RECT client, bar;
  GetClientRect(program_.Window(), &client);
  GetWindowRect(program_.Handle(Control::MainStatusBar), &bar);
  // Brings the bar into the window's client coordinates, where the left edge is 0 and the right
  // and bottom edges are those of the client rectangle.
  MapWindowPoints(nullptr, program_.Window(), reinterpret_cast<POINT*>(&bar), 2);
  EXPECT_EQ(bar.left, 0);
  EXPECT_EQ(bar.right, client.right);
  EXPECT_EQ(bar.bottom, client.bottom);
  // A bar of no height would also touch the bottom edge, so its height is checked apart.
  EXPECT_GT(bar.bottom - bar.top, 10);
}

TEST_F(LayoutFromOutside, EditBoxesStartEmptyWithTheCaretAtTheStart) {
  // EM_GETSEL returns the start of the selection in the low word and its end in the high word; 0
  // therefore means nothing selected and the caret before the first character.
  for (Control box : {Control::InputEdit, Control::OutputEdit}) {
    // Pointers do not cross processes: the result packs both ends.
    EXPECT_EQ(SendMessageA(program_.Handle(box), EM_GETSEL, 0, 0), 0);
    EXPECT_EQ(program_.TextOf(box), "");
  }
}

}  // namespace
