/*
 * Answers accessibility queries from the live window list. Count, index and child each rebuild the
 * same filtered list, so nothing is cached, and an index holds only until a window is shown or
 * hidden.
 */
#include "app/window/AccessibleTree.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace morvane {
namespace {

// The objects of the shown top-level windows, in Qt's order; popups and the desktop are left out
// as Qt leaves them out.
QObjectList ShownTopLevels() {
    QObjectList shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->type() == Qt::Popup || window->type() == Qt::Desktop) continue;
        // A window without an accessible root or object is skipped, so the list holds no null
        // entries.
        if (QAccessibleInterface* root = window->accessibleRoot(); root != nullptr && root->object() != nullptr)
            shown.append(root->object());
    }
    return shown;
}

}  // namespace

int TShownWindowsApplication::childCount() const { return static_cast<int>(ShownTopLevels().size()); }

int TShownWindowsApplication::indexOfChild(const QAccessibleInterface* child) const {
    return child == nullptr ? -1 : static_cast<int>(ShownTopLevels().indexOf(child->object()));
}

QAccessibleInterface* TShownWindowsApplication::child(int index) const {
    const QObjectList shown = ShownTopLevels();
    // With two shown windows, 0 and 1 give an interface; -1 and 2 give null.
    return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
}

QAccessible::State TFocusWhereItIs::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // Replaces only the focus flag; the base class's other flags stay.
    state.focused = QApplication::focusWidget() == widget();
    return state;
}

}  // namespace morvane
