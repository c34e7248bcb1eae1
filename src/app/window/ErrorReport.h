#pragma once

#include <exception>
#include <utility>

class QString;
class QWidget;

namespace morvane {

// A modal message box with no icon and one OK button, titled with the application title and
// centred on the screen. Returns when the user has closed it.
void ShowMessage(const QString& text);

// The same box, transient for `parent` and centred over it, with a second line of plain text
// (`informative`) under `text`. The box is at least wide enough to show its title whole.
void ShowMessage(const QString& text, const QString& informative, QWidget* parent);

// The application's one default error handler: shows the error's message (bytes of the system
// encoding) in a message box titled with the application title, then returns so the program
// goes on.
void ShowErrorMessage(const std::exception& error);

// Runs one event handler of the window; an exception that leaves it reaches ShowErrorMessage
// instead of unwinding through Qt, which does not support that.
//
//   connect(button, &QPushButton::clicked, this, [this] { RunGuarded([this] { bMakeClick(); }); });
template <typename Handler>
void RunGuarded(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ShowErrorMessage(error);
    }
}

}  // namespace morvane
