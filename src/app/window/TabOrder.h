#pragma once

#include <QList>

class QWidget;

// The window's keyboard order as the navigating field walks it.
//
// A control takes part when it carries the dynamic property "TabOrder" (an int, its place among
// its siblings); the window's layout sets it on every control that can hold the focus or holds
// such controls (fields, memo, radio buttons, group boxes, panels, the web view), and on nothing
// else, so labels, focus-less buttons and the widgets Qt builds inside its own controls stay out.
// A widget without the property is passed through: its children are still looked at.
namespace taborder {

// The top-level window that holds `control`, or nullptr when `control` is null or has no parent
// (a field standing alone is a window of its own, not a control on one).
[[nodiscard]] QWidget* GetParentForm(const QWidget* control);

// Every participating control of `form`, depth first: the form's own controls by "TabOrder"
// (creation order among equal values), each followed at once by its own controls listed the
// same way. The form itself is not in the list, nor are other windows it owns (dialogs).
// Built anew at each call; an empty list for a null form.
// Example: GroupBox1, e1, e2, GroupBox2, r1, r2, e3, Memo1, Panel10, Panel1, webInfo.
[[nodiscard]] QList<QWidget*> GetTabOrderList(const QWidget* form);

// True when `control` lies on a form and it and every container up to (not including) the form
// are neither hidden nor disabled; the form's own state does not count.
[[nodiscard]] bool CanFocus(const QWidget* control);

// The control's tab-stop flag: the dynamic property "TabStop" (bool) when set, else whether its
// focus policy (its focus proxy's, when it has one, as a web view does) takes Tab focus. A radio button is a tab stop
// exactly while it is checked, unless the property turns it off or its focus policy is Qt::NoFocus.
[[nodiscard]] bool TabStop(const QWidget* control);

// True when `control` and all its containers, its window included, are shown.
[[nodiscard]] bool Showing(const QWidget* control);

}  // namespace taborder
