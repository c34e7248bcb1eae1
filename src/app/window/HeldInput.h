#pragma once

#include <QtGlobal>

namespace morvane {

// Holds the user's input to the program's ordinary windows while one lives, and hands it on in
// the order it came once the last hold has ended, the event loop runs again, no modal box is open
// and one of the program's windows is active: keys (the window's shortcuts included), clicks, the
// wheel, and a request to close a window, which is carried out in its
// turn. A modal box or a menu that opens meanwhile takes its own input as usual, so a box shown
// during a hold can be answered while what the user did before it waits; input that Qt gives to
// no window while a box blocks it stays dropped. Holds nest; what arrives before the held input
// has been handed on joins the line behind it. Memory is bounded: a run of mouse moves is kept as
// its last move, and input beyond the first kHeldInputLimit pieces is dropped. Use it on the
// user-interface thread only.
//
// The input method: the first hold commits the focused field's composition, as a click elsewhere
// does. While input is held, no field takes the input method, so its keys are held as they were
// typed; each is handed on as the platform hands on a live key: to the input method of what has
// the focus then, and to the focus window only when the input method does not take it. The line
// waits for the input method's answer to each key (its text, or the key handed back; at most a
// moment for a key that it takes silently). Text that an input method sends while it takes no
// keys finishes the committed composition and reaches its field at once. Input is handed on one piece
// at a time from the event loop, so a piece that opens a menu or a box hands the rest to it.
// When the program is not active at the end (the user went to another program), the input waits
// until it is again; only a window whose box of ours has just closed is asked to become active.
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
