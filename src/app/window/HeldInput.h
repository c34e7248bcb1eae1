#pragma once

#include <QtGlobal>

namespace morvane {

// Holds the user's input to the program's ordinary windows while one lives, and hands it on in
// the order it came once the last hold has ended, the event loop runs again and no modal box is
// open: keys (the window's shortcuts included), clicks, the wheel, an input method's text, and a
// request to close a window, which is carried out in its turn. A modal box or a menu that opens
// meanwhile takes its own input as usual, so a box shown during a hold can be answered while
// what the user did before it waits; input that Qt gives to no window while a box blocks it stays
// dropped. Holds nest; what arrives before the held input has been handed on joins the line
// behind it. Memory is bounded: a run of mouse moves is kept as its last move, and input beyond
// the first kHeldInputLimit pieces is dropped. Use it on the user-interface thread only.
//
//   const UserInputHold hold;  // a key typed during the lookup or its failure box acts after both
class UserInputHold final {
public:
    UserInputHold();
    ~UserInputHold();
    Q_DISABLE_COPY_MOVE(UserInputHold)
};

inline constexpr int kHeldInputLimit = 16384;

}  // namespace morvane
