// The main window as data: its own properties and one row per control, in
// the order of the layout table. The window code creates what these rows
// say; nothing here touches the platform.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "controls.h"
#include "text.h"

enum class ControlKind { HyperLinker, StatusBar, RadioBox, Label, EditBox, GroupBox, Button };

// Left and top are measured from the parent's client area.
struct LayoutRect {
  int left;
  int top;
  int width;
  int height;
};

struct LayoutRow {
  Control control;
  std::string_view name;
  std::string_view formName;
  ControlKind kind;
  std::optional<Control> parent;  // absent: the window itself
  LayoutRect rect;                // the status bar docks itself; its rect is empty
  Text text;
  bool checked;
  bool takesFocus;
};

inline constexpr int ControlCount = 12;

// Every control, in layout order: LayoutTable[i].control == Control(i).
extern const std::array<LayoutRow, ControlCount> LayoutTable;

const LayoutRow& LayoutRowOf(Control control);

// The window's fixed outer size, frame and caption bar included.
inline constexpr int MainWindowWidth = 948;
inline constexpr int MainWindowHeight = 626;
inline constexpr std::string_view MainWindowCaption = "Tessaro";

struct ScreenPoint {
  int x;
  int y;
};

// Where the window's top-left corner goes on a screen of the given size.
ScreenPoint CentredOrigin(int screenWidth, int screenHeight);

// The maker's site and group, shown in the status bar and opened by the link.
extern const Text MakerAddress;
extern const Text MakerGroup;

// The one part of the status bar ends this far from the bar's left end,
// beyond the widest window, so the part spans the whole bar.
inline constexpr int StatusPartRightEdge = 1000;
extern const Text StatusText;

// The box shown when the window cannot be created.
extern const Text StartFailedText;
