#pragma once

class QWidget;
namespace Ui {
class TfrmMorvaneMain;
}

namespace morvane {

// Keys that reach the four commands and the two right-click menus wherever the focus is in the
// window (the buttons themselves never take it):
//
//   Ctrl+G  ●　生成開始     Ctrl+Shift+G  its right-click menu
//   Ctrl+L  自動取得        Ctrl+Shift+L  its right-click menu
//   Ctrl+Shift+C  ｺﾋﾟｰ      Ctrl+Shift+X  クリア
//
// None of them is a key the fields or the memo act on (their editing keys, Enter, the arrows,
// Shift+F10 and the Menu key). A command key clicks its button, so it does what a click does; a
// menu key opens the button's right-click menu below it, whatever items the button has. Each
// button's tool tip names its keys.
void AddWindowShortcuts(QWidget& window, Ui::TfrmMorvaneMain& ui);

}  // namespace morvane
