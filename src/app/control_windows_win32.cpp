#include "app/control_windows.h"

#include <commctrl.h>

#include "app/hyperlink.h"

namespace {

struct KindStyle {
  ControlKind kind;
  const char* className;
  DWORD style;
  DWORD exStyle;
};

// The first radio starts a group and the control created after the last
// one starts the next, so the three radios form the one group the button
// class walks when it unchecks the others.
// clang-format off
const KindStyle KindStyles[] = {
  // No ES_AUTOHSCROLL: long lines wrap. ES_AUTOVSCROLL: without it an insert
  // that needs more lines than the box shows is undone. No ES_NOHIDESEL.
  {ControlKind::EditBox,  "EDIT",           WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_LEFT, WS_EX_CLIENTEDGE},
  {ControlKind::GroupBox, "BUTTON",         WS_GROUP | WS_CLIPCHILDREN | BS_GROUPBOX,                                         0},
  {ControlKind::Label,    "STATIC",         WS_GROUP | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX,                                0},
  {ControlKind::RadioBox, "BUTTON",         WS_TABSTOP | BS_AUTORADIOBUTTON | BS_LEFT | BS_VCENTER,                           0},
  {ControlKind::Button,   "BUTTON",         WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER,                   0},
  {ControlKind::StatusBar, STATUSCLASSNAMEA, WS_GROUP | CCS_BOTTOM,                                                           0},
};
// clang-format on

const KindStyle* StyleOf(ControlKind kind) {
  for (const KindStyle& entry : KindStyles) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

// Child windows of a group box report to it; the window handles the colours
// and clicks, so the group boxes pass those on. A group box paints only its
// frame and caption, and the window does not paint beneath a child, so the
// box fills its own background.
LRESULT CALLBACK GroupBoxProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam,
                              UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(group, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      return 1;
    }
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      return SendMessageA(GetParent(group), message, wParam, lParam);
    default:
      return DefSubclassProc(group, message, wParam, lParam);
  }
}

void SetUpStatusBar(HWND bar, const Text& text) {
  int rightEdges[] = {StatusPartRightEdge};
  SendMessageA(bar, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(rightEdges));
  SendMessageA(bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace

HWND CreateControlWindow(const LayoutRow& row, HWND parent) {
  const HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(row.control)));
  if (row.kind == ControlKind::HyperLinker) {
    return CreateHyperLink(parent, ControlId(row.control), row.rect, row.text, MakerAddress,
                           OpenWithDesktop);
  }
  const KindStyle* kind = StyleOf(row.kind);
  DWORD style = WS_CHILD | kind->style;
  if (row.control == Control::ThirdServiceRadio) style |= WS_GROUP;  // first of the three
  HWND control = CreateWindowExA(kind->exStyle, kind->className,
                                 row.kind == ControlKind::StatusBar ? "" : row.text.c_str(), style,
                                 row.rect.left, row.rect.top, row.rect.width, row.rect.height,
                                 parent, id, GetModuleHandleA(nullptr), nullptr);
  if (!control) return nullptr;
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);
  switch (row.kind) {
    case ControlKind::EditBox:
      // A multi-line box holds about 32 K characters unless told otherwise:
      // a large paste would be cut short without a word.
      SendMessageA(control, EM_SETLIMITTEXT, 0, 0);
      break;
    case ControlKind::GroupBox:
      SetWindowSubclass(control, GroupBoxProc, 0, 0);
      break;
    case ControlKind::RadioBox:
      SendMessageA(control, BM_SETCHECK, row.checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case ControlKind::StatusBar:
      SetUpStatusBar(control, row.text);
      break;
    default:
      break;
  }
  return control;
}
