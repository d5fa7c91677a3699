// Every line the relay can answer the program's post with, shown in the
// output box as the program shows it: each must fit one line of the box,
// or the answers of the right box no longer stand beside their addresses
// in the left one. The lines are the relay's own catalogue, compiled here
// to GBK as the relay sends them.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "app/handlers.h"
#include "app/main_window.h"
#include "controls.h"
#include "core/gbk_messages.h"
#include "gui_pump.h"

namespace {

class RelayLinesTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateMainWindow(EventBindings{[] {}, {}});
    ASSERT_NE(window_, nullptr);
    PumpMessages();
    box_ = ControlHandle(Control::OutputEdit);
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    PumpMessages();
  }

  HWND window_ = nullptr;
  HWND box_ = nullptr;
};

TEST_F(RelayLinesTest, EachLineOfThePostFitsOneLineOfTheOutputBox) {
  RECT client{};
  ASSERT_TRUE(GetClientRect(box_, &client));
  const LRESULT margins = SendMessageA(box_, EM_GETMARGINS, 0, 0);
  const int room = client.right - client.left - LOWORD(margins) - HIWORD(margins);
  ASSERT_GT(room, 150);

  HDC dc = GetDC(box_);
  ASSERT_NE(dc, nullptr);
  const auto font = reinterpret_cast<HFONT>(SendMessageA(box_, WM_GETFONT, 0, 0));
  const HGDIOBJ before = SelectObject(dc, font);
  const auto lines = message::PostAnswerLines();
  ASSERT_GT(lines.size(), 30u);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &extent));
    EXPECT_LE(extent.cx, room) << "wider than the box's " << room << " px by " << extent.cx - room << " px";
    // And the box itself, which wraps at its own edge, keeps it on one line.
    SetText(Control::OutputEdit, line + "\r\n");
    PumpMessages();
    EXPECT_EQ(SendMessageA(box_, EM_GETLINECOUNT, 0, 0), 2);
  }
  SelectObject(dc, before);
  ReleaseDC(box_, dc);
}

}  // namespace
