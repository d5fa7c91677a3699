// Batches as a user runs them: text in the input box, a service picked by
// mouse or keyboard, the start button pressed, against the stub relay.
#include <gtest/gtest.h>

#include "clipboard_text.h"
#include "encoding/url_encode.h"
#include "relay_stub.h"
#include "screenshot.h"
#include "tessaro_process.h"
#include "user_input.h"

namespace {

constexpr Control LockedDuringBatch[] = {Control::SinaRadio, Control::BaiduRadio,
                                         Control::ThirdServiceRadio, Control::StartButton};

class BatchFromOutside : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(relay_.Listening()) << "port 18086 is taken";
    ASSERT_TRUE(program_.Started()) << "no window from " TESSARO_EXE;
  }

  bool Locked() const {
    for (Control control : LockedDuringBatch) {
      if (program_.IsEnabled(control)) return false;
    }
    return true;
  }
  bool Unlocked() const {
    for (Control control : LockedDuringBatch) {
      if (!program_.IsEnabled(control)) return false;
    }
    return true;
  }

  // Presses the start button and waits for `requests` requests in all and
  // the controls enabled again.
  void RunBatch(size_t requests) {
    ClickOn(program_.Handle(Control::StartButton));
    ASSERT_TRUE(WaitFor([&] { return relay_.Count() >= requests && Unlocked(); }))
        << relay_.Count() << " requests so far";
  }

  std::vector<std::string> SentTypes() const {
    std::vector<std::string> types;
    for (const RelayForm& form : relay_.Forms()) types.push_back(form.type);
    return types;
  }

  RelayStub relay_;
  TessaroProcess program_;
};

TEST_F(BatchFromOutside, OneRequestPerNonBlankLineAndOneOutputLinePerAnswer) {
  const Text input = "http://a.example/1\r\n\r\n   \r\n　 \r\n http://中文.example/路径 \r\n\thttp://b.example/?q=1&r=2";
  program_.SetTextOf(Control::InputEdit, input);
  RunBatch(3);
  const std::vector<RelayForm> forms = relay_.Forms();
  ASSERT_EQ(forms.size(), 3u);
  EXPECT_EQ(forms[0].url, UrlEncode("http://a.example/1"));
  EXPECT_EQ(forms[1].url, UrlEncode(" http://中文.example/路径 "));
  EXPECT_EQ(forms[2].url, UrlEncode("\thttp://b.example/?q=1&r=2"));
  EXPECT_EQ(SentTypes(), (std::vector<std::string>{"t.cn", "t.cn", "t.cn"}));
  for (const StubRequest& request : relay_.Requests()) {
    EXPECT_EQ(request.requestLine.rfind("POST /url.php ", 0), 0u) << request.requestLine;
  }
  EXPECT_EQ(program_.TextOf(Control::OutputEdit), "http://t.cn/1\r\nhttp://t.cn/2\r\nhttp://t.cn/3\r\n");
  EXPECT_EQ(program_.TextOf(Control::InputEdit), input);

  // The finished batch, Chinese in the input box, is also the picture of
  // the window that scripts/test.sh leaves beside the tree.
  ClickOn(program_.Handle(Control::InputEdit));
  ASSERT_TRUE(WaitFor([&] { return program_.HasFocus(Control::InputEdit) && program_.FullyPainted(); }));
  EXPECT_TRUE(SaveWindowBitmap(program_.Window(), TESSARO_SCREENSHOT_BMP));
}

TEST_F(BatchFromOutside, DuringABatchTheChoiceIsLockedAndBothBoxesTakeTyping) {
  program_.SetTextOf(Control::InputEdit, "http://a.example/\r\nhttp://b.example/");
  relay_.Hold();
  ClickOn(program_.Handle(Control::StartButton));
  ASSERT_TRUE(WaitFor([&] { return relay_.Count() == 1; }));
  EXPECT_TRUE(Locked());

  // Clicks on the locked controls do nothing. Input is handled in the
  // order it was sent: once the typing shows, the clicks were handled.
  ClickOn(program_.Handle(Control::BaiduRadio));
  ClickOn(program_.Handle(Control::StartButton));
  ClickOn(program_.Handle(Control::OutputEdit));
  TypeKeys("typed");
  ASSERT_TRUE(WaitFor([&] { return program_.TextOf(Control::OutputEdit) == "typed"; }))
      << program_.TextOf(Control::OutputEdit);
  EXPECT_TRUE(program_.IsChecked(Control::SinaRadio));
  EXPECT_FALSE(program_.IsChecked(Control::BaiduRadio));
  ClickOn(program_.Handle(Control::InputEdit));
  PressKey(VK_END, false, true);
  TypeKeys("x");
  ASSERT_TRUE(WaitFor([&] { return program_.TextOf(Control::InputEdit) == "http://a.example/\r\nhttp://b.example/x"; }))
      << program_.TextOf(Control::InputEdit);

  relay_.Release();
  ASSERT_TRUE(WaitFor([&] { return relay_.Count() == 2 && Unlocked(); }));
  // The batch read the input once, before the typing; answers go after the typed text.
  EXPECT_EQ(relay_.Forms().at(1).url, UrlEncode("http://b.example/"));
  EXPECT_EQ(program_.TextOf(Control::OutputEdit), "typedhttp://t.cn/1\r\nhttp://t.cn/2\r\n");
  EXPECT_EQ(SentTypes(), (std::vector<std::string>{"t.cn", "t.cn"}));
}

TEST_F(BatchFromOutside, ASecondBatchEmptiesTheOutputFirst) {
  program_.SetTextOf(Control::InputEdit, "http://a.example/");
  RunBatch(1);
  EXPECT_EQ(program_.TextOf(Control::OutputEdit), "http://t.cn/1\r\n");
  relay_.Hold();
  ClickOn(program_.Handle(Control::StartButton));
  ASSERT_TRUE(WaitFor([&] { return relay_.Count() == 2; }));
  EXPECT_EQ(program_.TextOf(Control::OutputEdit), "");
  relay_.Release();
  ASSERT_TRUE(WaitFor([&] { return Unlocked(); }));
  EXPECT_EQ(program_.TextOf(Control::OutputEdit), "http://t.cn/2\r\n");
}

TEST_F(BatchFromOutside, AnEmptyInputSendsNothingAndUnlocksAgain) {
  program_.SetTextOf(Control::OutputEdit, "old answers\r\n");
  ClickOn(program_.Handle(Control::StartButton));
  // The box is read by the program's own thread, so it can be seen empty
  // only before the handler ran (with the old text) or after it locked the
  // controls; unlocked again, the batch has ended and sent all it would.
  ASSERT_TRUE(WaitFor([&] { return program_.TextOf(Control::OutputEdit).empty() && Unlocked(); }));
  EXPECT_EQ(relay_.Count(), 0u);
}

// The mouse picks Baidu, the arrow keys move on from there (wrapping), and
// each batch sends the token of the radio then checked.
TEST_F(BatchFromOutside, TheCheckedRadioDecidesTheTokenByMouseAndByArrowKeys) {
  program_.SetTextOf(Control::InputEdit, "http://a.example/");
  struct Step {
    const char* how;
    WORD arrowKey;  // 0: click on `radio`
    Control radio;
    const char* token;
  };
  const Step steps[] = {
      {"mouse", 0, Control::BaiduRadio, "dwz.cn"},
      {"Right", VK_RIGHT, Control::ThirdServiceRadio, "is.gd"},
      {"Down wraps", VK_DOWN, Control::SinaRadio, "t.cn"},
      {"Left wraps", VK_LEFT, Control::ThirdServiceRadio, "is.gd"},
      {"Up", VK_UP, Control::BaiduRadio, "dwz.cn"},
      {"mouse again", 0, Control::SinaRadio, "t.cn"},
  };
  size_t sent = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    if (step.arrowKey) {
      PressKey(step.arrowKey);
    } else {
      ClickOn(program_.Handle(step.radio));
    }
    ASSERT_TRUE(WaitFor([&] { return program_.IsChecked(step.radio); }));
    EXPECT_TRUE(program_.HasFocus(step.radio));
    for (Control other : {Control::SinaRadio, Control::BaiduRadio, Control::ThirdServiceRadio}) {
      if (other != step.radio) {
        EXPECT_FALSE(program_.IsChecked(other));
      }
    }
    RunBatch(++sent);
    EXPECT_EQ(relay_.Forms().back().type, step.token);
    // The button kept the focus after the click; back to the radio.
    ClickOn(program_.Handle(step.radio));
  }
}

TEST_F(BatchFromOutside, AHundredThousandLinePasteIsReadWhole) {
  // Blank lines send nothing, so only the first and the very last line
  // reach the relay, and the last one only if the paste arrived whole.
  Text paste = "http://first.example/\r\n";
  for (int i = 0; i < 99998; ++i) paste += "  \r\n";
  paste += "http://last.example/";
  ASSERT_TRUE(PutTextOnClipboard(paste));

  ClickOn(program_.Handle(Control::InputEdit));
  PressKey('V', false, true);
  ASSERT_TRUE(WaitFor([&] { return program_.TextOf(Control::InputEdit).size() == paste.size(); }))
      << program_.TextOf(Control::InputEdit).size() << " of " << paste.size() << " bytes";
  RunBatch(2);
  const std::vector<RelayForm> forms = relay_.Forms();
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[1].url, UrlEncode("http://last.example/"));
  EXPECT_EQ(program_.TextOf(Control::OutputEdit), "http://t.cn/1\r\nhttp://t.cn/2\r\n");
}

// However the window is closed, a request that never gets its answer does
// not hold the process up.
TEST_F(BatchFromOutside, ClosingWhileARequestHangsEndsTheProcessAtOnce) {
  struct Case {
    const char* how;
    void (*close)(const TessaroProcess& program);
  };
  const Case cases[] = {
      {"close box", [](const TessaroProcess& program) {
         // What the close box and the system menu's Close send.
         PostMessageA(program.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
       }},
      {"Alt+F4", [](const TessaroProcess&) { PressKey(VK_F4, false, false, true); }},
      {"Esc in the output box", [](const TessaroProcess& program) {
         ClickOn(program.Handle(Control::OutputEdit));
         PressKey(VK_ESCAPE);
       }},
      {"WM_CLOSE", [](const TessaroProcess& program) {
         PostMessageA(program.Window(), WM_CLOSE, 0, 0);
       }},
  };
  PostMessageA(program_.Window(), WM_CLOSE, 0, 0);  // each case starts its own
  ASSERT_TRUE(program_.WaitForExit(ExitLimitMilliseconds));
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TessaroProcess program;
    ASSERT_TRUE(program.Started());
    program.SetTextOf(Control::InputEdit, "http://a.example/\r\nhttp://b.example/");
    relay_.Hold();
    ClickOn(program.Handle(Control::StartButton));
    ASSERT_TRUE(WaitFor([&] { return relay_.Count() == sent + 1; }));
    ++sent;
    const ULONGLONG closedAt = GetTickCount64();
    c.close(program);
    DWORD exitCode = 99;
    ASSERT_TRUE(program.WaitForExit(ExitLimitMilliseconds, &exitCode)) << "still running " << ExitLimitMilliseconds << " ms after the close";
    EXPECT_EQ(exitCode, 0u);
    std::printf("%s: process ended %llu ms after the close\n", c.how, GetTickCount64() - closedAt);
    EXPECT_EQ(relay_.Count(), sent) << "the second line went out";
  }
}

// Space presses the focused start button; the batch then disables it, so
// no control has the focus: Esc must still close and Tab must find a way in.
TEST_F(BatchFromOutside, StartedFromTheKeyboardTheWindowStillTakesEscAndTab) {
  program_.SetTextOf(Control::InputEdit, "http://a.example/");
  ClickOn(program_.Handle(Control::InputEdit));
  PressKey(VK_TAB, true);
  ASSERT_TRUE(WaitFor([&] { return program_.HasFocus(Control::StartButton); }));
  PressKey(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return relay_.Count() == 1 && Unlocked(); }));
  EXPECT_EQ(program_.TextOf(Control::OutputEdit), "http://t.cn/1\r\n");
  Control focused{};
  EXPECT_FALSE(program_.Focused(&focused)) << "a disabled button keeps no focus";
  PressKey(VK_TAB);
  EXPECT_TRUE(WaitFor([&] { return program_.HasFocus(Control::InputEdit); }));

  relay_.Hold();
  PressKey(VK_TAB, true);
  ASSERT_TRUE(WaitFor([&] { return program_.HasFocus(Control::StartButton); }));
  PressKey(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return relay_.Count() == 2; }));
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(program_.WaitForExit(ExitLimitMilliseconds));
}

}  // namespace
