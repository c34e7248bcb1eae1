#pragma once

class QWidget;
namespace Ui {
class TfrmMorvaneMain;
}

namespace morvane {

// What the .ui file cannot say about the main window: a fixed 403 x 551 client area with only
// the system menu, minimise and close buttons, centred on the screen; the font list ("ＭＳ Ｐゴシック",
// "MS PGothic", "IPAPGothic", then the system's Japanese sans) at 12 pixels, bMake's bold red
// 15-pixel caption (its red shaded to stay readable on the button) and bClipbord's bold caption;
// radio indicators ringed to stand out in any palette; the memo's frame kept visible at
// fractional scales; the window icon and the copy glyph; the input method off in e1; the radio
// group's single tab stop on its checked button; the Tab chain kept when the browser joins the
// panel; and the focus in e1.
void ApplyWindowLook(QWidget& window, Ui::TfrmMorvaneMain& ui);

}  // namespace morvane
