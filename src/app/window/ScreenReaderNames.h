#pragma once

namespace Ui {
class TfrmMorvaneMain;
}

namespace morvane {

// What a screen reader says for the main window's controls: e1, e2 and e3 by the label beside
// each (the label is their buddy), the memo "生成されたHTML", the information panel "案内", each
// button by its caption as it is spoken ("コピー" for the half-width ｺﾋﾟｰ, "生成開始" without
// bMake's decorative circle); the browser and each of its widgets (the one that takes the focus
// among them) take the panel's name when they join. The panel's two frames (Panel10, Panel1) are
// a group named "案内", not frames of their own. The window itself (class TfrmMorvaneMain)
// reports the role of a frame, as other programs' top-level windows do; the copy note (class
// TCopyNote) is a notification. Call before the window is first shown.
void NameForScreenReaders(Ui::TfrmMorvaneMain& ui);

}  // namespace morvane
