// A measuring tool of the benchmarks, not part of the program. It opens a
// window of the main window's output-box layout (an edit box of 232 x 431
// inside a group box), appends short links to the box and prints what each
// append costs, per thousand appends. Its flags (the table Flags below;
// --help lists them) choose the variant under test, so that one run of
// scripts/bench.sh can compare them.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_figures.h"

namespace {

// Every flag is off unless given.
struct Options {
  int count = 10000;
  int gapMs = 0;
  int holdMs = 0;
  bool noVscroll = false;
  bool hidden = false;
  // Turned on in effect by redrawFrame as well: AppendOnGuiThread suspends painting for either
  // one, and the two differ only in what is redrawn afterwards.
  bool redrawOff = false;
  bool redrawFrame = false;
  bool noScrollCaret = false;
  bool setText = false;
  bool worker = false;
  bool clipChildren = false;
  bool noGroup = false;
  bool noWrap = false;
  bool limit = false;
  bool noFont = false;
  bool noHideSelection = false;
  bool noTheme = false;
  bool appUnthemed = false;
  // When lengthA and lengthW are both given, the wide call runs second and its result is the one
  // used.
  bool lengthA = false;
  bool lengthW = false;
  bool track = false;
};

// A flag either switches one option on or sets a number from the next argument.
struct Flag {
  const char* name;
  // Pointers to members of Options. Exactly one of `on` and `number` is set in an entry:
  // ReadOptions tests `on` first and otherwise writes through `number` without a check, so an
  // entry with both null must not be added.
  bool Options::*on;
  int Options::*number;
  const char* help;
};

// clang-format off
constexpr Flag Flags[] = {
  {"--count",              nullptr,                  &Options::count,  "N appends (10000)"},
  {"--gap-ms",             nullptr,                  &Options::gapMs,  "N ms between appends (the network's share)"},
  {"--hold-ms",            nullptr,                  &Options::holdMs, "keep the window on screen N ms after the last append"},
  {"--track",              &Options::track,          nullptr,          "append as the program does: hold the box in thumb-tracking state during the insertion and end it at the new first line, so the box updates its scroll bar once, not twice"},
  {"--worker",             &Options::worker,         nullptr,          "append from a second thread through SendMessage, as the batch worker does; otherwise on the GUI thread"},
  {"--limit",              &Options::limit,          nullptr,          "EM_LIMITTEXT 0 (the largest limit) before the batch, as the program does"},
  {"--no-vscroll",         &Options::noVscroll,      nullptr,          "leave the vertical scroll bar out"},
  {"--hidden",             &Options::hidden,         nullptr,          "never show the window"},
  {"--redraw-off",         &Options::redrawOff,      nullptr,          "WM_SETREDRAW false/true around each append"},
  {"--redraw-frame",       &Options::redrawFrame,    nullptr,          "as --redraw-off, then redraw the whole box, frame (scroll bar) included, once"},
  {"--no-scrollcaret",     &Options::noScrollCaret,  nullptr,          "skip EM_SCROLLCARET (EM_REPLACESEL still scrolls)"},
  {"--settext",            &Options::setText,        nullptr,          "replace the whole content with SetWindowText"},
  {"--clip-children",      &Options::clipChildren,   nullptr,          "WS_CLIPCHILDREN on the window and the group box"},
  {"--no-group",           &Options::noGroup,        nullptr,          "the edit box directly in the window"},
  {"--no-wrap",            &Options::noWrap,         nullptr,          "ES_AUTOHSCROLL: no wrapping"},
  {"--no-font",            &Options::noFont,         nullptr,          "keep the edit box's own font (no DEFAULT_GUI_FONT)"},
  {"--hide-selection-off", &Options::noHideSelection, nullptr,         "ES_NOHIDESEL: the selection stays shown without the focus"},
  {"--no-theme",           &Options::noTheme,        nullptr,          "SetWindowTheme(box, \"\", \"\"): the classic, unthemed scroll bar"},
  {"--app-unthemed",       &Options::appUnthemed,    nullptr,          "SetThemeAppProperties(0) before any window exists"},
  {"--length-a",           &Options::lengthA,        nullptr,          "the end position from GetWindowTextLengthA"},
  {"--length-w",           &Options::lengthW,        nullptr,          "the end position from GetWindowTextLengthW"},
};
// clang-format on

constexpr UINT AppendMessage = WM_APP + 1;
// Posted by WorkerMain after its last append; WindowProc turns it into the end of main's message
// loop.
constexpr UINT DoneMessage = WM_APP + 2;
// 21 bytes with the CR LF, so every append adds the same amount and starts a new line.
constexpr char Answer[] = "http://t.cn/xxxxxxx\r\n";

// Filled by ReadOptions before a window or a second thread exists and only read from then on,
// which is why both threads use it without a lock.
Options options;
HWND mainWindow;
HWND outputEdit;
std::string wholeText;  // the content as --settext keeps it

// Does one append in the variant the options choose. It runs on the thread that owns the box:
// RunAppends calls it directly, or the worker reaches it through AppendMessage and WindowProc.
void AppendOnGuiThread() {
  const bool redrawOff = options.redrawOff || options.redrawFrame;
  if (redrawOff) SendMessageA(outputEdit, WM_SETREDRAW, FALSE, 0);
  if (options.setText) {
    wholeText += Answer;
    // The whole text goes to the box again each time, so the work grows with the content: the
    // third append sends 63 bytes, the thousandth 21,000. The end position comes from wholeText,
    // without asking the box for it.
    SetWindowTextA(outputEdit, wholeText.c_str());
    const int length = static_cast<int>(wholeText.size());
    SendMessageA(outputEdit, EM_SETSEL, length, length);
    SendMessageA(outputEdit, EM_SCROLLCARET, 0, 0);
  } else {
    // As the program does: a position past any content puts the caret at
    // the end without asking for the length, which costs a pass over the text.
    WPARAM end = INT_MAX;
    if (options.lengthA) end = static_cast<WPARAM>(GetWindowTextLengthA(outputEdit));
    if (options.lengthW) end = static_cast<WPARAM>(GetWindowTextLengthW(outputEdit));
    // Start and end are equal, so the selection is empty and EM_REPLACESEL below inserts at the
    // caret and replaces nothing.
    SendMessageA(outputEdit, EM_SETSEL, end, end);
    if (!options.noScrollCaret) SendMessageA(outputEdit, EM_SCROLLCARET, 0, 0);
    if (options.track) {
      // Tracking starts at the line already on top, so this message does not move the view. The
      // position travels in the high word of wParam, hence the cast to 16 bits.
      const auto position = static_cast<WORD>(SendMessageA(outputEdit, EM_GETFIRSTVISIBLELINE, 0, 0));
      SendMessageA(outputEdit, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, position), 0);
      SendMessageA(outputEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Answer));
      // Asked again because the insertion may have scrolled the box. Ending the tracking at the
      // old line would scroll it back.
      const auto firstVisible = static_cast<WORD>(SendMessageA(outputEdit, EM_GETFIRSTVISIBLELINE, 0, 0));
      SendMessageA(outputEdit, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, firstVisible), 0);
    } else {
      SendMessageA(outputEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Answer));
    }
  }
  if (redrawOff) {
    // Switching redraw on again paints nothing of what changed meanwhile, so the box has to be
    // invalidated below. InvalidateRect covers the client area only; RDW_FRAME adds the frame,
    // where the scroll bar is.
    SendMessageA(outputEdit, WM_SETREDRAW, TRUE, 0);
    if (options.redrawFrame) {
      RedrawWindow(outputEdit, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    } else {
      InvalidateRect(outputEdit, nullptr, TRUE);
    }
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case AppendMessage:
      AppendOnGuiThread();
      return 0;
    case DoneMessage:
    // PostQuitMessage acts on the queue of the calling thread. That is why the worker posts
    // DoneMessage to the window and does not call it itself.
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Handles everything waiting, painting included, so that an append's cost
// covers the drawing it causes.
void PumpWaitingMessages() {
  MSG msg;
  // The null window takes in the messages of all windows of this thread, the edit box among them.
  // WM_PAINT comes only when nothing else is queued and returns until the window has validated its
  // region, so the loop ends once the drawing is done.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Milliseconds of each append, in order. With --worker the second thread fills it, and main reads
// it only after waiting for that thread to end.
std::vector<double> appendMs;

void RunAppends() {
  appendMs.reserve(static_cast<size_t>(options.count));
  for (int i = 0; i < options.count; ++i) {
    // Slept before the clock starts, so the gap is in total_ms but not in the cost of an append.
    if (options.gapMs > 0) Sleep(static_cast<DWORD>(options.gapMs));
    const double start = NowMs();
    if (options.worker) {
      // Returns once WindowProc has handled the message, so the time includes the switch to the
      // GUI thread and back. Painting left pending is done later by main's loop and is not waited
      // for here.
      SendMessageA(mainWindow, AppendMessage, 0, 0);
    } else {
      AppendOnGuiThread();
      PumpWaitingMessages();
    }
    appendMs.push_back(NowMs() - start);
  }
}

DWORD WINAPI WorkerMain(void*) {
  RunAppends();
  PostMessageA(mainWindow, DoneMessage, 0, 0);
  return 0;
}

void PrintFlags() {
  std::printf("usage: append_probe [FLAG]...\n");
  // The column is 20 wide, the length of the longest name, --hide-selection-off.
  for (const Flag& flag : Flags) std::printf("  %-20s %s\n", flag.name, flag.help);
}

// False, after the usage, for --help or a flag it does not know.
bool ReadOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const Flag* flag = nullptr;
    for (const Flag& known : Flags) {
      if (std::strcmp(argv[i], known.name) == 0) flag = &known;
    }
    if (!flag) {
      if (std::strcmp(argv[i], "--help") != 0) std::fprintf(stderr, "append_probe: unknown flag %s\n", argv[i]);
      PrintFlags();
      return false;
    }
    // `->` binds tighter than `.*`, so this is options.*(flag->on). A number flag also consumes
    // the argument after it, or sets 0 when it is the last one.
    if (flag->on) options.*flag->on = true;
    else options.*flag->number = i + 1 < argc ? std::atoi(argv[++i]) : 0;
  }
  return true;
}

// Null when the library or the function is missing, so callers must test the result. The library
// stays loaded, which keeps the address valid.
FARPROC UxthemeFunction(const char* name) {
  HMODULE uxtheme = LoadLibraryA("uxtheme.dll");
  return uxtheme ? GetProcAddress(uxtheme, name) : nullptr;
}

// uxtheme.dll is loaded by name, as the program would have to: it is not
// on every system the program runs on.
void UnthemeWindow(HWND window) {
  using SetWindowThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  FARPROC address = UxthemeFunction("SetWindowTheme");
  if (!address) return;
  __builtin_bit_cast(SetWindowThemeFunction, address)(window, L"", L"");
}

void UnthemeProcess() {
  using SetThemeAppPropertiesFunction = void(WINAPI*)(DWORD);
  FARPROC address = UxthemeFunction("SetThemeAppProperties");
  if (address) __builtin_bit_cast(SetThemeAppPropertiesFunction, address)(0);
}

void CreateLayout(HINSTANCE instance) {
  // Has to come first: windows that already exist do not take up the new setting by themselves.
  if (options.appUnthemed) UnthemeProcess();
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = "AppendProbe";
  RegisterClassA(&windowClass);
  const DWORD clip = options.clipChildren ? WS_CLIPCHILDREN : 0;
  mainWindow = CreateWindowExA(0, "AppendProbe", "Append probe", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | clip, 0, 0,
                               948, 626, nullptr, nullptr, instance, nullptr);
  HWND parent = mainWindow;
  // The box's place in the main window: 694, 25. Inside the group box, which stands at 686, 9, the
  // same place is 8, 16, so both layouts show it at the same spot.
  int left = 686 + 8, top = 9 + 16;
  if (!options.noGroup) {
    parent = CreateWindowExA(0, "BUTTON", "Output", WS_CHILD | WS_VISIBLE | BS_GROUPBOX | clip, 686, 9, 250, 479,
                             mainWindow, nullptr, instance, nullptr);
    left = 8;
    top = 16;
  }
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_LEFT | ES_AUTOVSCROLL;
  if (!options.noVscroll) style |= WS_VSCROLL;
  if (options.noWrap) style |= ES_AUTOHSCROLL;
  if (options.noHideSelection) style |= ES_NOHIDESEL;
  outputEdit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", style, left, top, 232, 431, parent, nullptr, instance,
                               nullptr);
  if (!options.noFont) SendMessageA(outputEdit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  if (options.limit) SendMessageA(outputEdit, EM_LIMITTEXT, 0, 0);
  if (options.noTheme) UnthemeWindow(outputEdit);
  if (!options.hidden) {
    ShowWindow(mainWindow, SW_SHOW);
    UpdateWindow(mainWindow);
  }
  // Gets the first painting out of the way, so that it is not charged to the first append.
  PumpWaitingMessages();
}

void PrintFigures(double totalMs, double guiCpuMs) {
  // At 21 bytes a link, 10,000 appends that all arrive in full give text_bytes 210,000.
  std::printf("appends %d total_ms %.1f mean_ms %.3f gui_cpu_ms %.1f text_bytes %d\n", options.count, totalMs,
              Mean(appendMs), guiCpuMs, GetWindowTextLengthA(outputEdit));
  SCROLLINFO scroll{};
  scroll.cbSize = sizeof scroll;
  scroll.fMask = SIF_ALL;
  GetScrollInfo(outputEdit, SB_VERT, &scroll);
  // The line count includes wrapped lines and the empty line after the last CR LF: three unwrapped
  // links count as 4.
  std::printf("scroll pos %d max %d page %u first_visible %ld lines %ld\n", scroll.nPos, scroll.nMax, scroll.nPage,
              static_cast<long>(SendMessageA(outputEdit, EM_GETFIRSTVISIBLELINE, 0, 0)),
              static_cast<long>(SendMessageA(outputEdit, EM_GETLINECOUNT, 0, 0)));
  // The last slice may be shorter: 2,500 appends print thousands 1 and 2 in full and 3 from the
  // remaining 500.
  for (size_t first = 0; first < appendMs.size(); first += 1000) {
    const size_t last = std::min(first + 1000, appendMs.size());
    std::vector<double> slice(appendMs.begin() + static_cast<long>(first), appendMs.begin() + static_cast<long>(last));
    std::printf("thousand %zu median_ms %.3f mean_ms %.3f\n", first / 1000 + 1, Median(slice), Mean(slice));
  }
}

double ThreadCpuMs(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(thread, &created, &exited, &kernel, &user);
  // A FILETIME counts units of 100 ns in two 32-bit halves: the high one is worth 2^32 units, and
  // 10,000 units make a millisecond. 156,250 units are 15.625 ms.
  auto ms = [](FILETIME t) { return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e4; };
  return ms(kernel) + ms(user);
}

}  // namespace

int main(int argc, char** argv) {
  if (!ReadOptions(argc, argv)) return 2;
  CreateLayout(GetModuleHandleA(nullptr));
  HANDLE guiThread;
  // GetCurrentThread gives a pseudo handle that means whichever thread uses it; the duplicate is a
  // real handle to this thread.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &guiThread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  // Taken after CreateLayout, so the CPU time of building the window is left out.
  const double guiCpuBefore = ThreadCpuMs(guiThread);
  const double start = NowMs();
  if (options.worker) {
    HANDLE worker = CreateThread(nullptr, 0, WorkerMain, nullptr, 0, nullptr);
    MSG msg;
    // The GUI thread must keep fetching messages here, since each of the worker's SendMessageA
    // calls waits for it. WM_QUIT, which follows DoneMessage, makes GetMessageA return 0.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
  } else {
    RunAppends();
  }
  const double totalMs = NowMs() - start;
  // Keeps the window painting during the hold. With holdMs 0 the end is already reached and the
  // body does not run. The hold is outside total_ms, but its CPU time counts in gui_cpu_ms, read
  // afterwards.
  for (const double holdEnd = NowMs() + options.holdMs; NowMs() < holdEnd; Sleep(10)) PumpWaitingMessages();
  PrintFigures(totalMs, ThreadCpuMs(guiThread) - guiCpuBefore);
  std::fflush(stdout);
  return 0;
}
