#include "app/hyperlink.h"

#include <shellapi.h>

#include <memory>

#include "app/window_state.h"

namespace {

constexpr char LinkClassName[] = "TessaroHyperLinker";

struct LinkState {
  Text address;
  OpenAddress open;
  HFONT font;
  bool hovered = false;
  bool visited = false;
};

LinkState* StateOf(HWND link) { return WindowState<LinkState>(link); }

HFONT CreateLinkFont() {
  return CreateFontA(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, "宋体");
}

COLORREF ColourRef(Rgb colour) { return RGB(colour.red, colour.green, colour.blue); }

void Paint(HWND link, const LinkState& state) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(link, &paint);
  RECT client;
  GetClientRect(link, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  char text[256];
  const int length = GetWindowTextA(link, text, sizeof text);
  HGDIOBJ oldFont = SelectObject(dc, state.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColourRef(LinkTextColour(state.hovered, state.visited)));
  DrawTextA(dc, text, length, &client, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  EndPaint(link, &paint);
}

void SetHovered(HWND link, LinkState& state, bool hovered) {
  if (state.hovered == hovered) return;
  state.hovered = hovered;
  if (hovered) {
    // Without this the link never hears that the pointer has left it.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, link, 0};
    TrackMouseEvent(&track);
  }
  InvalidateRect(link, nullptr, TRUE);
}

LRESULT CALLBACK LinkProc(HWND link, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    AdoptWindowState<LinkState>(link, lParam);
    return DefWindowProcA(link, message, wParam, lParam);
  }
  LinkState* state = StateOf(link);
  if (!state) return DefWindowProcA(link, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      Paint(link, *state);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole client area
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state->font);
    case WM_MOUSEMOVE:
      SetHovered(link, *state, true);
      return 0;
    case WM_MOUSELEAVE:
      SetHovered(link, *state, false);
      return 0;
    case WM_LBUTTONDOWN:
      state->visited = state->open(state->address);
      InvalidateRect(link, nullptr, TRUE);
      return 0;
    case WM_NCDESTROY:
      DeleteObject(state->font);
      FreeWindowState<LinkState>(link);
      return DefWindowProcA(link, message, wParam, lParam);
    default:
      return DefWindowProcA(link, message, wParam, lParam);
  }
}

bool RegisterLinkClass() {
  WNDCLASSEXA linkClass{};
  if (GetClassInfoExA(GetModuleHandleA(nullptr), LinkClassName, &linkClass)) return true;
  linkClass.cbSize = sizeof linkClass;
  linkClass.lpfnWndProc = LinkProc;
  linkClass.hInstance = GetModuleHandleA(nullptr);
  linkClass.hCursor = LoadCursorA(nullptr, IDC_HAND);
  linkClass.lpszClassName = LinkClassName;
  return RegisterClassExA(&linkClass) != 0;
}

}  // namespace

bool OpenWithDesktop(const Text& address) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

HWND CreateHyperLink(HWND parent, int id, const LayoutRect& rect, const Text& text,
                     const Text& address, OpenAddress open) {
  if (!RegisterLinkClass()) return nullptr;
  auto pending = std::make_unique<LinkState>(LinkState{address, open, CreateLinkFont()});
  HWND link = CreateWindowExA(0, LinkClassName, text.c_str(), WS_CHILD, rect.left, rect.top,
                              rect.width, rect.height, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleA(nullptr), &pending);
  if (pending) DeleteObject(pending->font);
  return link;
}

Rgb HyperLinkColour(HWND link) {
  const LinkState* state = StateOf(link);
  return state ? LinkTextColour(state->hovered, state->visited) : LinkNormalColour;
}
