/*
 * Gives a button a right-click menu of checkable items. The items live in the button's own action
 * list, and each right click fills a fresh menu from it.
 */
#include "app/window/ChoiceMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <utility>

#include "app/window/ErrorReport.h"

namespace morvane {
namespace {

// Qt's own actions menu (Qt::ActionsContextMenu) never shows tooltips, so the menu is built here.
void ShowActionsOnRightClick(QWidget& button) {
    // The policy also marks the handler as connected: without this return, a second choice on the
    // same button would connect it twice and one right click would open two menus in turn.
    if (button.contextMenuPolicy() == Qt::CustomContextMenu) return;
    button.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&button, &QWidget::customContextMenuRequested, &button, [&button](const QPoint& at) {
        QMenu menu(&button);
        menu.setToolTipsVisible(true);
        menu.addActions(button.actions());
        menu.exec(button.mapToGlobal(at));
    });
}

}  // namespace

QAction* AddChoice(QWidget& button, const QString& objectName, const QString& text, const QString& toolTip,
                   bool checked, std::function<void(bool)> toggled) {
    auto* choice = new QAction(text, &button);
    choice->setObjectName(objectName);
    choice->setToolTip(toolTip);
    choice->setCheckable(true);
    // Set before `toggled` is connected, so an item that starts checked does not run the callback.
    choice->setChecked(checked);
    button.addAction(choice);
    ShowActionsOnRightClick(button);
    QObject::connect(choice, &QAction::toggled, choice,
                     [toggled = std::move(toggled)](bool on) { RunGuarded([&toggled, on] { toggled(on); }); });
    return choice;
}

}  // namespace morvane
