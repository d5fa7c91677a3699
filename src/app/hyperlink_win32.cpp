#include "app/hyperlink.h"

#include <shellapi.h>

#include <memory>
#include <type_traits>

#include "app/window_state.h"

namespace {

constexpr char LinkClassName[] = "TessaroHyperLinker";

struct FontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

struct LinkState {
  Text address;
  OpenAddress open;
  OwnedFont font;  // deleted with the link
  bool hovered = false;
  bool visited = false;
};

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
  HGDIOBJ oldFont = SelectObject(dc, state.font.get());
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

LRESULT OnLinkMessage(HWND link, LinkState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(link, state);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole client area
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state.font.get());
    case WM_MOUSEMOVE:
      SetHovered(link, state, true);
      return 0;
    case WM_MOUSELEAVE:
      SetHovered(link, state, false);
      return 0;
    case WM_LBUTTONDOWN:
      state.visited = state.open(state.address);
      InvalidateRect(link, nullptr, TRUE);
      return 0;
    default:
      return DefWindowProcA(link, message, wParam, lParam);
  }
}

bool RegisterLinkClass() {
  WNDCLASSEXA linkClass{};
  if (GetClassInfoExA(GetModuleHandleA(nullptr), LinkClassName, &linkClass)) return true;
  linkClass.cbSize = sizeof linkClass;
  linkClass.lpfnWndProc = WindowProcWithState<LinkState, OnLinkMessage>;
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
  // A link that never got as far as WM_NCCREATE leaves the state, font
  // and all, to `pending`, which deletes it.
  auto pending = std::make_unique<LinkState>(LinkState{address, open, OwnedFont(CreateLinkFont())});
  return CreateWindowExA(0, LinkClassName, text.c_str(), WS_CHILD, rect.left, rect.top, rect.width,
                         rect.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleA(nullptr), &pending);
}

Rgb HyperLinkColour(HWND link) {
  const LinkState* state = WindowState<LinkState>(link);
  return state ? LinkTextColour(state->hovered, state->visited) : LinkNormalColour;
}
