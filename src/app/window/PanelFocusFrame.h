#pragma once

class QWidget;

namespace morvane {

// Draws a focus frame around `panel` while the keyboard focus is anywhere inside `content` (a
// browser draws no focus cue of its own around its page, so the focus seemed to vanish after Tab
// from the memo). The frame lies just outside the panel, in its parent, so the page is not
// covered; it is drawn in the window's text colour, which stands out in any palette.
void ShowFocusFrameAround(QWidget* panel, QWidget* content);

}  // namespace morvane
