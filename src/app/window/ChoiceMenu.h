#pragma once

#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace morvane {

// Adds a checkable item to `button`'s right-click menu, checked as `checked`, named `objectName`
// for tests. `toggled` runs with the new state each time the user switches it; an exception out
// of it reaches the default error handler and leaves the item switched. The menu shows each
// item's tooltip, which says what the item does.
//
//   AddChoice(*bAuto, "actFollowHttps", "HTTPSのアドレスも追う", tip, stored, [](bool on) { ... });
QAction* AddChoice(QWidget& button, const QString& objectName, const QString& text, const QString& toolTip,
                   bool checked, std::function<void(bool)> toggled);

}  // namespace morvane
