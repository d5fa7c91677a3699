/*
 * Sends mouse messages straight to a link window and checks its colour and the addresses it asks
 * to open. FakeOpen is passed in as the opener: it records each address and returns OpenSucceeds,
 * so a test chooses the outcome before it sends a click and no browser is started.
 */
#include "app/hyperlink.h"

#include <gtest/gtest.h>

#include "gui_pump.h"

namespace {

std::vector<Text> OpenedAddresses;
bool OpenSucceeds = true;

bool FakeOpen(const Text& address) {
  OpenedAddresses.push_back(address);
  return OpenSucceeds;
}

class HyperLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    OpenedAddresses.clear();
    parent_ = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
    link_ = CreateHyperLink(parent_, 7, {10, 10, 272, 72}, "链接", "http://maker.example/", FakeOpen);
    ASSERT_NE(link_, nullptr);
    ShowWindow(link_, SW_SHOWNA);
  }
  void TearDown() override {
    // Destroying the parent destroys the link as its child. The pump then clears what is left in
    // the thread's queue, so the next test does not meet it.
    DestroyWindow(parent_);
    PumpMessages();
  }

  // Sending to a window of the same thread runs its procedure before returning, so the colour can
  // be checked at once without pumping.
  void Send(UINT message) { SendMessageA(link_, message, 0, MAKELPARAM(5, 5)); }

  HWND parent_ = nullptr;
  HWND link_ = nullptr;
};

TEST_F(HyperLinkTest, ColourFollowsThePointerAndTheOutcomeOfEachOpen) {
  struct Step {
    UINT message;
    bool openSucceeds;
    Rgb colour;
  };
  const Step steps[] = {
      {WM_MOUSEMOVE, true, LinkHoverColour},
      {WM_MOUSELEAVE, true, LinkNormalColour},
      {WM_LBUTTONDOWN, true, LinkVisitedColour},  // opened: visited
      {WM_MOUSEMOVE, true, LinkHoverColour},      // hover wins over visited
      {WM_MOUSELEAVE, true, LinkVisitedColour},
      {WM_LBUTTONDOWN, false, LinkNormalColour},  // a failed open drops the visited colour
      {WM_LBUTTONDOWN, true, LinkVisitedColour},
  };
  EXPECT_EQ(HyperLinkColour(link_), LinkNormalColour);
  int i = 0;
  // Each step starts from the state the one before left behind, so their order is part of the
  // test: the hover in the fourth step means something only after the visit in the third.
  for (const Step& step : steps) {
    OpenSucceeds = step.openSucceeds;
    Send(step.message);
    EXPECT_EQ(HyperLinkColour(link_), step.colour) << "step " << i++;
  }
  // There are three entries for three clicks, because the failed open was also asked for; hovering
  // and leaving add none.
  EXPECT_EQ(OpenedAddresses,
            (std::vector<Text>{"http://maker.example/", "http://maker.example/", "http://maker.example/"}));
}

TEST_F(HyperLinkTest, OnlyTheLeftButtonOpens) {
  // Each message is sent without a WM_LBUTTONDOWN before it, so a press of the left button cannot
  // be what opens the link here.
  for (UINT message : {WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}) Send(message);
  EXPECT_TRUE(OpenedAddresses.empty());
  EXPECT_EQ(HyperLinkColour(link_), LinkNormalColour);
}

}  // namespace
