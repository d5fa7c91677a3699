// The main window created in this process, where fonts, class facts and the
// threads of the control operations can be seen from inside.
#include "app/main_window.h"

#include <commctrl.h>

#include <atomic>
#include <climits>
#include <thread>

#include <gtest/gtest.h>

#include "app/layout.h"
#include "clipboard_text.h"
#include "gui_pump.h"

namespace {

// What the event handlers saw at the moment they ran. The flags start at the opposite of the
// expected values, so a handler that never ran cannot pass for a correct one. Entry i of
// checkedAtClick belongs to entry i of clicks.
struct Recording {
  int created = 0;
  bool windowVisibleAtCreated = true;
  bool controlsShownAtCreated = false;
  bool sinaCheckedAtCreated = false;
  std::vector<Control> clicks;
  std::vector<bool> checkedAtClick;
};
// The handlers take no arguments, so they reach the running test's recording through this pointer.
// It is set only between SetUp and TearDown.
Recording* Recorded = nullptr;

void RecordCreated() {
  ++Recorded->created;
  Recorded->windowVisibleAtCreated = IsWindowVisible(MainWindowHandle());
  bool allShown = true;
  for (int i = 0; i < ControlCount; ++i) {
    // Reads the style bit because IsWindowVisible also looks at the ancestors, and would report
    // false for each control while the main window is hidden.
    allShown &= (GetWindowLongA(ControlHandle(static_cast<Control>(i)), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  Recorded->controlsShownAtCreated = allShown;
  Recorded->sinaCheckedAtCreated = IsChecked(Control::SinaRadio);
}

// A click handler is not told which control it serves, so the control is a template argument and
// each one gets a function of its own.
template <Control source>
void RecordClick() {
  Recorded->clicks.push_back(source);
  Recorded->checkedAtClick.push_back(IsChecked(source));
}

const ClickBinding RecordingClicks[] = {
    {Control::SinaRadio, RecordClick<Control::SinaRadio>},
    {Control::BaiduRadio, RecordClick<Control::BaiduRadio>},
    {Control::ThirdServiceRadio, RecordClick<Control::ThirdServiceRadio>},
    {Control::StartButton, RecordClick<Control::StartButton>},
};

// Gives each test a fresh main window whose events go to recording_. The tests run on the thread
// that creates the window, so messages are handled only when a test pumps them or sends one
// itself.
class MainWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The common control classes must be registered before the first main window is created, since
    // its status bar is one of them. Once for the whole suite is enough.
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
  }

  void SetUp() override {
    // Must come before CreateMainWindow, because RecordCreated writes through this pointer.
    Recorded = &recording_;
    window_ = CreateMainWindow(EventBindings{RecordCreated, RecordingClicks});
    ASSERT_NE(window_, nullptr);
    PumpMessages();
  }

  void TearDown() override {
    // Some tests destroy the window themselves. The pointer is cleared only after the last
    // messages are pumped, so a late event still finds a recording.
    if (IsWindow(window_)) DestroyWindow(window_);
    PumpMessages();
    Recorded = nullptr;
  }

  static HWND Handle(Control control) { return ControlHandle(control); }

  // Reads through the Windows API, so the text operations are not checked against themselves. The
  // buffer holds at most 1023 bytes of text; the tests with long texts read in another way.
  static Text WindowText(HWND handle) {
    char buffer[1024];
    return Text(buffer, GetWindowTextA(handle, buffer, sizeof buffer));
  }

  Recording recording_;
  HWND window_ = nullptr;
};

TEST_F(MainWindowTest, CreatedComesOnceWithTheControlsShownAndTheWindowStillHidden) {
  EXPECT_EQ(recording_.created, 1);
  EXPECT_FALSE(recording_.windowVisibleAtCreated);
  EXPECT_TRUE(recording_.controlsShownAtCreated);
  EXPECT_TRUE(recording_.sinaCheckedAtCreated);
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_EQ(MainWindowHandle(), window_);
}

TEST_F(MainWindowTest, FontsAreTheDefaultGuiFontExceptTheLink) {
  const HGDIOBJ guiFont = GetStockObject(DEFAULT_GUI_FONT);
  for (const LayoutRow& row : LayoutTable) {
    const auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(Handle(row.control), WM_GETFONT, 0, 0));
    if (row.kind != ControlKind::HyperLinker) {
      EXPECT_EQ(font, guiFont) << row.name;
      continue;
    }
    LOGFONTA logFont{};
    // GetObjectA returns the number of bytes it stored, so a full LOGFONTA also proves that the
    // handle is a live font.
    ASSERT_EQ(GetObjectA(font, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
    EXPECT_STREQ(logFont.lfFaceName, "宋体");
    EXPECT_EQ(logFont.lfHeight, -16);  // the character height, not the cell height
    EXPECT_EQ(logFont.lfWeight, 400);
    EXPECT_EQ(logFont.lfCharSet, GB2312_CHARSET);
    EXPECT_FALSE(logFont.lfItalic);
    EXPECT_FALSE(logFont.lfUnderline);
  }
}

// Stock brushes and system cursors are shared objects: asking for one again gives the same handle,
// so comparing handles is enough.
TEST_F(MainWindowTest, ClassFactsSeenOnlyFromInside) {
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(GetClassLongPtrA(window_, GCLP_HBRBACKGROUND)),
            GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(Handle(Control::MakerLink), GCLP_HCURSOR)),
            LoadCursorA(nullptr, IDC_HAND));
}

TEST_F(MainWindowTest, StatusBarHasOnePartReachingPastTheWindow) {
  HWND bar = Handle(Control::MainStatusBar);
  int edges[4] = {};
  // The message returns the number of parts that exist, not the 4 there is room for. The right
  // edge of the only part, 1000, lies beyond the 948 pixels of the window's width, so no divider
  // shows.
  ASSERT_EQ(SendMessageA(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 1);
  EXPECT_EQ(edges[0], 1000);
  char text[512] = {};
  const LRESULT result = SendMessageA(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(Text(text), StatusText);
  // The high word of the reply holds the drawing style of the part, the low word its text length.
  EXPECT_EQ(HIWORD(result), 0) << "drawn with its default border, no owner drawing";
  EXPECT_EQ(GetWindowLongA(bar, GWL_STYLE) & SBARS_SIZEGRIP, 0);
  RECT client, barRect;
  GetClientRect(window_, &client);
  GetWindowRect(bar, &barRect);
  // A RECT is two points in a row, so a count of 2 converts both corners from screen to client
  // coordinates.
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&barRect), 2);
  EXPECT_EQ(barRect.left, 0);
  EXPECT_EQ(barRect.right, client.right);
  EXPECT_EQ(barRect.bottom, client.bottom);
}

// Children of a group box send their colour requests to the group box; it
// must pass them on or the hint label and the edit boxes lose their colours.
TEST_F(MainWindowTest, ColourRequestsFromInsideAGroupBoxReachTheWindow) {
  struct Case {
    Control child;
    UINT message;
  };
  const Case cases[] = {
      {Control::InputHintLabel, WM_CTLCOLORSTATIC},
      {Control::InputEdit, WM_CTLCOLOREDIT},
      {Control::OutputEdit, WM_CTLCOLOREDIT},
  };
  HDC dc = GetDC(window_);
  for (const Case& c : cases) {
    HWND child = Handle(c.child);
    // A device context starts with black text, so without this odd colour the check for black
    // would pass even if nobody handled the message. It is set again for each case.
    SetTextColor(dc, RGB(1, 2, 3));
    // Sent to the parent, as the control itself does before it paints; here that is the group box
    // and not the main window.
    const LRESULT brush = SendMessageA(GetParent(child), c.message, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(child));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(WHITE_BRUSH)) << LayoutRowOf(c.child).name;
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  }
  ReleaseDC(window_, dc);
}

// Each operation is paired with a plain API call, one writing and the other reading, so a matching
// error in GetText and SetText cannot cancel out. Blank lines, outer spaces and two-byte
// characters must all survive.
TEST_F(MainWindowTest, TextOperationsKeepGbkBytesAndLineBreaks) {
  EXPECT_EQ(GetText(Control::InputEdit), "");
  const Text lines = "http://例子.cn/路径?q=中文\r\n\r\n  http://b.example/ \r\nlast";
  SetWindowTextA(Handle(Control::InputEdit), lines.c_str());
  EXPECT_EQ(GetText(Control::InputEdit), lines);

  SetText(Control::OutputEdit, "旧的\r\n");
  EXPECT_EQ(WindowText(Handle(Control::OutputEdit)), "旧的\r\n");
  SetText(Control::OutputEdit, "");
  EXPECT_EQ(WindowText(Handle(Control::OutputEdit)), "");
}

TEST_F(MainWindowTest, AppendGoesAfterTheUserTextWhereverTheCaretWasAndCannotBeUndone) {
  HWND box = Handle(Control::OutputEdit);
  SetFocus(box);
  // TRUE makes the insertion undoable. The assertion after it confirms this, otherwise the later
  // checks that nothing can be undone would prove nothing.
  SendMessageA(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("用户输入"));  // as typed
  ASSERT_TRUE(SendMessageA(box, EM_CANUNDO, 0, 0));
  struct Case {
    int selectionStart;
    int selectionEnd;
  };
  // A caret at the very start, a partial selection, and 0 to -1, which selects everything. An
  // insertion at the selection would land in front of the user's text or replace it.
  const Case cases[] = {{0, 0}, {1, 3}, {0, -1}};
  Text expected = "用户输入";
  for (const Case& c : cases) {
    SendMessageA(box, EM_SETSEL, c.selectionStart, c.selectionEnd);
    AppendText(Control::OutputEdit, "http://t.cn/短\r\n");
    expected += "http://t.cn/短\r\n";
    EXPECT_EQ(WindowText(box), expected) << "selection " << c.selectionStart << ".." << c.selectionEnd;
    EXPECT_FALSE(SendMessageA(box, EM_CANUNDO, 0, 0));
    DWORD start = 0, end = 0;
    SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end);
    // The length is taken in characters, as the A function counts bytes: 用户输入 is 4 characters but
    // 8 bytes in GBK.
    EXPECT_EQ(static_cast<int>(end), GetWindowTextLengthW(box)) << "caret after the last character";
  }
}

// Without ES_AUTOVSCROLL an insert that needs more lines than the box shows
// is taken back; with the default limit the box stops at 30,000 characters.
TEST_F(MainWindowTest, AppendsBeyondTheVisibleLinesAndTheDefaultLimitAllStay) {
  HWND box = Handle(Control::OutputEdit);
  Text block;
  // One call that brings more lines than the box can show, followed by many small ones; the two
  // ways of overflowing are both covered.
  for (int i = 0; i < 80; ++i) block += "http://t.cn/block" + std::to_string(i) + "\r\n";
  AppendText(Control::OutputEdit, block);
  Text expected = block;
  for (int i = 0; i < 40; ++i) {
    const Text line = "http://t.cn/line" + std::to_string(i) + "\r\n";
    AppendText(Control::OutputEdit, line);
    expected += line;
  }
  // Takes the focus away from the output box, since appending must not depend on it.
  SetFocus(Handle(Control::InputEdit));
  // Lines of 36 bytes are added until the size reaches 40,000: 1112 of them, 40,032 bytes, which
  // is past the default limit in a single call.
  Text big;
  while (big.size() < 40000) big += "http://t.cn/past-the-default-limit\r\n";
  AppendText(Control::OutputEdit, big);
  expected += big;
  // One byte more for the terminating null, which GetWindowTextA counts as part of the buffer; the
  // resize then drops it.
  Text got(static_cast<size_t>(GetWindowTextLengthA(box)) + 1, '\0');
  got.resize(GetWindowTextA(box, got.data(), static_cast<int>(got.size())));
  EXPECT_EQ(got.size(), expected.size());
  // Compared as a bool so that a failure does not print both long texts.
  EXPECT_TRUE(got == expected);
  // The last line is in view.
  EXPECT_GT(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0), 100);
}

// AppendText holds the scroll bar still during the insertion and sets it
// once after; the box must end exactly where a plain insertion leaves it.
TEST_F(MainWindowTest, AppendEndsWithTheScrollStateOfAPlainInsertion) {
  HWND box = Handle(Control::OutputEdit);
  RECT rect;
  GetWindowRect(box, &rect);
  MapWindowPoints(nullptr, GetParent(box), reinterpret_cast<POINT*>(&rect), 2);
  // A twin of the output box with the same styles, size, parent and, below, the same font. Any
  // difference there would change the wrapping and the page size, and the scroll states could no
  // longer be compared.
  HWND plain = CreateWindowExA(GetWindowLongA(box, GWL_EXSTYLE), "EDIT", "", GetWindowLongA(box, GWL_STYLE),
                               rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                               GetParent(box), nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(plain, nullptr);
  SendMessageA(plain, WM_SETFONT, SendMessageA(box, WM_GETFONT, 0, 0), FALSE);
  // A limit of 0 asks the edit control for the largest one it supports.
  SendMessageA(plain, EM_SETLIMITTEXT, 0, 0);

  // Compares range, page, position, first visible line and line count. A failed ASSERT here only
  // leaves the lambda, so the test goes on to its next step.
  const auto expectSameState = [&](const char* when) {
    SCOPED_TRACE(when);
    SCROLLINFO ours{}, theirs{};
    ours.cbSize = theirs.cbSize = sizeof(SCROLLINFO);
    ours.fMask = theirs.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(box, SB_VERT, &ours));
    ASSERT_TRUE(GetScrollInfo(plain, SB_VERT, &theirs));
    EXPECT_EQ(ours.nMin, theirs.nMin);
    EXPECT_EQ(ours.nMax, theirs.nMax);
    EXPECT_EQ(ours.nPage, theirs.nPage);
    EXPECT_EQ(ours.nPos, theirs.nPos);
    EXPECT_EQ(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0), SendMessageA(plain, EM_GETFIRSTVISIBLELINE, 0, 0));
    EXPECT_EQ(SendMessageA(box, EM_GETLINECOUNT, 0, 0), SendMessageA(plain, EM_GETLINECOUNT, 0, 0));
  };
  const auto appendBoth = [&](const Text& text) {
    AppendText(Control::OutputEdit, text);
    // INT_MAX is cut down to the end of the text, which puts the caret after the last character.
    // EM_SETSEL does not scroll by itself, hence the separate EM_SCROLLCARET before the insertion.
    SendMessageA(plain, EM_SETSEL, INT_MAX, INT_MAX);
    SendMessageA(plain, EM_SCROLLCARET, 0, 0);
    SendMessageA(plain, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    PumpMessages();
  };

  for (int i = 0; i < 120; ++i) appendBoth("http://t.cn/" + std::to_string(i) + "\r\n");
  expectSameState("after lines that scroll");
  // A single line of 600 characters is wider than the box, so it adds several display lines with
  // one line break.
  appendBoth(Text(600, 'x') + "\r\n");
  expectSameState("after a line that wraps");
  // Scrolled back to the top by the user, the next answer brings the end
  // into view again in both.
  SendMessageA(box, WM_VSCROLL, SB_TOP, 0);
  // The twin is scrolled in the same way, so both boxes start the next append from the same
  // position.
  SendMessageA(plain, WM_VSCROLL, SB_TOP, 0);
  appendBoth("http://t.cn/after-scrolling-up\r\n");
  expectSameState("after the user scrolled up");
  // While the user drags the thumb, the plain insertion runs.
  SetCapture(box);
  appendBoth("http://t.cn/during-a-drag\r\n");
  // Appending must leave the mouse capture where it was, or the user's drag would break off.
  EXPECT_EQ(GetCapture(), box);
  ReleaseCapture();
  PumpMessages();
  expectSameState("during the user's drag");
  DestroyWindow(plain);
}

// About 3 MB: 100,000 lines of 26 fixed bytes plus 488,890 digits make 3,088,890 bytes. The text
// goes in through a real paste because the edit control's text limit applies to pasting but not to
// SetWindowText.
TEST_F(MainWindowTest, AHundredThousandLinePasteIsReadWhole) {
  Text paste;
  for (int i = 0; i < 100000; ++i) paste += "http://example.com/item/" + std::to_string(i) + "\r\n";
  ASSERT_TRUE(PutTextOnClipboard(paste, window_));
  SetFocus(Handle(Control::InputEdit));
  SendMessageA(Handle(Control::InputEdit), WM_PASTE, 0, 0);
  const Text got = GetText(Control::InputEdit);
  EXPECT_EQ(got.size(), paste.size());
  EXPECT_TRUE(got == paste);
}

TEST_F(MainWindowTest, ClickedComesWithTheRadioCheckedAndNotFromSetChecked) {
  SetChecked(Control::BaiduRadio, true);
  SetChecked(Control::ThirdServiceRadio, false);  // already clear: nothing happens
  SetChecked(Control::SinaRadio, false);
  PumpMessages();
  // Setting a check mark from code must not look like a click, or a handler would run for a choice
  // the user did not make.
  EXPECT_TRUE(recording_.clicks.empty());
  EXPECT_TRUE(IsChecked(Control::BaiduRadio));
  EXPECT_FALSE(IsChecked(Control::SinaRadio));
  EXPECT_FALSE(IsChecked(Control::ThirdServiceRadio));

  // A click, twice on the same radio, then another radio.
  for (Control radio : {Control::ThirdServiceRadio, Control::ThirdServiceRadio, Control::SinaRadio}) {
    // BM_CLICK acts like a press and release of the mouse button. The second click on the same
    // radio changes no state but is still reported.
    SendMessageA(Handle(radio), BM_CLICK, 0, 0);
  }
  PumpMessages();
  EXPECT_EQ(recording_.clicks, (std::vector<Control>{Control::ThirdServiceRadio,
                                                     Control::ThirdServiceRadio, Control::SinaRadio}));
  // Each handler found its own radio already checked, so a handler may read the state instead of
  // working it out.
  EXPECT_EQ(recording_.checkedAtClick, (std::vector<bool>{true, true, true}));
  // The button class unchecks the rest of the group by itself.
  EXPECT_TRUE(IsChecked(Control::SinaRadio));
  EXPECT_FALSE(IsChecked(Control::ThirdServiceRadio));
  EXPECT_FALSE(IsChecked(Control::BaiduRadio));
}

// A worker's call is carried out by the GUI thread: it waits until the GUI
// thread gets to its messages, and sees the controls as they are there.
TEST_F(MainWindowTest, AWorkersCallWaitsForTheGuiThread) {
  // Only the flag is shared while both threads run. The string is written before it is set, and
  // read here after the join.
  std::atomic<bool> done{false};
  Text seen;
  std::thread worker([&] {
    SetText(Control::OutputEdit, "");
    AppendText(Control::OutputEdit, "一\r\n");
    AppendText(Control::OutputEdit, "二\r\n");
    SetEnabled(Control::StartButton, false);
    SetChecked(Control::SinaRadio, false);
    seen = GetText(Control::InputEdit) + "|" + (IsChecked(Control::SinaRadio) ? "1" : "0");
    done = true;
  });
  // Set while the worker is still held in its first call, so its later GetText has to return this
  // text.
  SetWindowTextA(Handle(Control::InputEdit), "输入");
  // The worker's first call reaches this thread's queue and stays there.
  WaitWithoutPumping([&] { return SentMessageWaiting() || done.load(); });
  EXPECT_FALSE(done) << "the worker's first call returned while the GUI thread was busy";
  // Pumping comes before the join: joining first would block this thread while the worker waits
  // for it, and neither could go on.
  PumpUntil([&] { return done.load(); });
  worker.join();
  // Shows the order of the calls too: the check mark was cleared before the worker read it.
  EXPECT_EQ(seen, "输入|0");
  EXPECT_EQ(WindowText(Handle(Control::OutputEdit)), "一\r\n二\r\n");
  EXPECT_FALSE(IsWindowEnabled(Handle(Control::StartButton)));
  EXPECT_TRUE(recording_.clicks.empty());
}

// The process may end with a worker still running: once the window is gone
// its calls return at once with empty results, whether they were waiting
// already or come later.
TEST_F(MainWindowTest, AWorkersCallsAfterTheWindowIsGoneNeitherBlockNorCrash) {
  std::atomic<bool> firstReturned{false};
  std::atomic<bool> allReturned{false};
  // Both start with values the calls must replace, so the empty text and the false below can only
  // come from the worker.
  Text text = "unchanged";
  bool checked = true;
  std::thread worker([&] {
    AppendText(Control::OutputEdit, "waiting\r\n");  // sent before the window goes
    firstReturned = true;
    text = GetText(Control::InputEdit);
    checked = IsChecked(Control::SinaRadio);
    SetText(Control::OutputEdit, "x");
    SetChecked(Control::BaiduRadio, true);
    SetEnabled(Control::StartButton, true);
    allReturned = true;
  });
  WaitWithoutPumping([&] { return SentMessageWaiting() || firstReturned.load(); });
  EXPECT_FALSE(firstReturned) << "the worker's first call returned while the GUI thread was busy";
  // Destroyed while the worker's append is still waiting, which covers a call already under way;
  // the worker's other calls start afterwards. The handles must read as null at once, without any
  // pumping.
  DestroyWindow(window_);
  EXPECT_EQ(MainWindowHandle(), nullptr);
  EXPECT_EQ(ControlHandle(Control::OutputEdit), nullptr);
  PumpUntil([&] { return allReturned.load(); });
  worker.join();
  EXPECT_TRUE(firstReturned);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(checked);
}

// Esc closes the window whichever control it reaches; the loop then ends.
TEST_F(MainWindowTest, EscapeToAnyControlEndsTheMessageLoop) {
  for (Control target : {Control::InputEdit, Control::OutputEdit, Control::BaiduRadio,
                         Control::StartButton, Control::MakerLink}) {
    // Esc destroys the window, so each target after the first needs a new one. This also shows
    // that a window can be created again in the same process after its message loop has ended.
    if (!IsWindow(window_)) {
      window_ = CreateMainWindow(EventBindings{RecordCreated, RecordingClicks});
      ASSERT_NE(window_, nullptr);
    }
    SetFocus(Handle(target));
    // Posted and not sent: a sent message goes straight to the control's window procedure, past
    // the message loop where the key has to be noticed. It waits in the queue until RunMessageLoop
    // fetches it.
    PostMessageA(Handle(target), WM_KEYDOWN, VK_ESCAPE, 1);
    RunMessageLoop();
    EXPECT_FALSE(IsWindow(window_)) << LayoutRowOf(target).name;
    EXPECT_EQ(MainWindowHandle(), nullptr);
  }
}

}  // namespace
