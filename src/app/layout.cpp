#include "app/layout.h"

#include "batch/service_table.h"

namespace {

constexpr bool HasServiceRow(Control radio) {
  for (const ServiceRow& row : ServiceTable) {
    if (row.radio == radio) return true;
  }
  return false;
}
static_assert(HasServiceRow(Control::SinaRadio) && HasServiceRow(Control::BaiduRadio) &&
                  HasServiceRow(Control::ThirdServiceRadio),
              "every service radio needs its row in ServiceTable");

// A service radio shows its service's token and caption suffix, and starts
// checked when its service is the one the window starts with.
Text RadioCaption(Control radio) {
  const ServiceRow& service = *FindServiceOfRadio(radio);
  return Text(service.token) + Text(service.captionSuffix);
}

bool StartsChecked(Control radio) { return radio == StartupService.radio; }

}  // namespace

const Text MakerAddress = "http://www.tessaro.example/";
const Text MakerGroup = "318620754";

const Text StatusText = "Tessaro" + Text(9, ' ') + "官方网址：" + MakerAddress + Text(5, ' ') +
                        "QQ群：" + MakerGroup + Text(5, ' ') +
                        "承接各类新浪微博、腾讯微博、淘宝客、淘宝相关软件定制开发";

const Text StartFailedText = "载入启动窗口失败。";

// clang-format off
const std::array<LayoutRow, ControlCount> LayoutTable = {{
  // control                   name                 form name      kind                      parent                rect                 text                                              checked                                    focus
  {Control::MakerLink,         "MakerLink",         "超级链接框1", ControlKind::HyperLinker, std::nullopt,         {656, 496, 272, 72}, "免费获取全自动推广淘宝客营销软件",               false,                                     false},
  {Control::MainStatusBar,     "MainStatusBar",     "状态条1",     ControlKind::StatusBar,   std::nullopt,         {0, 0, 0, 0},        StatusText,                                       false,                                     false},
  {Control::ThirdServiceRadio, "ThirdServiceRadio", "单选框3",     ControlKind::RadioBox,    std::nullopt,         {360, 520, 112, 24}, RadioCaption(Control::ThirdServiceRadio),         StartsChecked(Control::ThirdServiceRadio), true},
  {Control::BaiduRadio,        "BaiduRadio",        "单选框2",     ControlKind::RadioBox,    std::nullopt,         {240, 521, 112, 24}, RadioCaption(Control::BaiduRadio),                StartsChecked(Control::BaiduRadio),        true},
  {Control::SinaRadio,         "SinaRadio",         "单选框1",     ControlKind::RadioBox,    std::nullopt,         {136, 522, 96, 24},  RadioCaption(Control::SinaRadio),                 StartsChecked(Control::SinaRadio),         true},
  {Control::ServiceLabel,      "ServiceLabel",      "标签2",       ControlKind::Label,       std::nullopt,         {40, 520, 96, 24},   "转换短网址类型：",                               false,                                     false},
  {Control::InputHintLabel,    "InputHintLabel",    "标签1",       ControlKind::Label,       Control::InputGroup,  {8, 456, 648, 16},   "请将需要转换的网址填写到上方列表中，一行一个。", false,                                     false},
  {Control::OutputEdit,        "OutputEdit",        "编辑框3",     ControlKind::EditBox,     Control::OutputGroup, {8, 16, 232, 431},   "",                                               false,                                     true},
  {Control::OutputGroup,       "OutputGroup",       "分组框2",     ControlKind::GroupBox,    std::nullopt,         {686, 9, 250, 479},  "已转换网址",                                     false,                                     false},
  {Control::InputEdit,         "InputEdit",         "编辑框2",     ControlKind::EditBox,     Control::InputGroup,  {8, 16, 648, 432},   "",                                               false,                                     true},
  {Control::InputGroup,        "InputGroup",        "分组框1",     ControlKind::GroupBox,    std::nullopt,         {8, 8, 672, 480},    "待转换网址",                                     false,                                     false},
  {Control::StartButton,       "StartButton",       "按钮1",       ControlKind::Button,      std::nullopt,         {488, 519, 144, 24}, "开始批量转换",                                   false,                                     true},
}};
// clang-format on

const LayoutRow& LayoutRowOf(Control control) { return LayoutTable[static_cast<int>(control)]; }

ScreenPoint CentredOrigin(int screenWidth, int screenHeight) {
  return {(screenWidth - MainWindowWidth) / 2, (screenHeight - MainWindowHeight) / 2};
}
