#pragma once

class QRadioButton;

// Every arrow key moves within the radio group, as on the desktops this layout comes from: Up
// does what Left does (the previous button, checked) and Down what Right does. Qt itself moves
// Up and Down only to a button above or below, and r1 and r2 stand side by side. Other keys,
// and arrows with Ctrl or Alt, are left to the button.
//
//   MoveWithEveryArrow(ui.r1);
void MoveWithEveryArrow(QRadioButton* button);
