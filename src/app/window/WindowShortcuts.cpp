/*
 * Turns key presses into events on the window's own buttons, so the commands themselves are
 * unknown here. Each key sequence is defined once and handed both to the helper that binds it and
 * to the one that writes the tool tip, which keeps the two in step. The window owns the actions
 * made for the keys, and their connections end with the buttons.
 */
#include "app/window/WindowShortcuts.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QPushButton>
#include <QStringList>

#include "ui_MorvaneMain.h"

namespace morvane {
namespace {

QString KeyName(const QKeySequence& key) { return key.toString(QKeySequence::NativeText); }

QAction* AddKey(QWidget& window, const QKeySequence& key, const char* name) {
    auto* action = new QAction(&window);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    // Being the action's parent is not enough: a shortcut fires only once its action has been
    // added to a widget.
    window.addAction(action);
    return action;
}

// The way a right click opens the menu, so the key shows whatever menu the button has then.
void OpenContextMenu(QPushButton* button) {
    // The button's lower left corner: for a height of 25 this is (0, 25), the first row under it.
    const QPoint below(0, button->height());
    QContextMenuEvent request(QContextMenuEvent::Keyboard, below, button->mapToGlobal(below));
    // sendEvent returns after delivery, so the event may live on the stack; postEvent would need
    // one from the heap.
    QCoreApplication::sendEvent(button, &request);
}

// `caption` (as spoken) with its key, and the menu's key where it has one.
void NameKeysInToolTip(QPushButton* button, const QString& caption, const QKeySequence& key,
                       const QKeySequence& menuKey = {}) {
    // Both places are filled in one call, giving for example "コピー (Ctrl+Shift+C)".
    QStringList lines{QStringLiteral("%1 (%2)").arg(caption, KeyName(key))};
    if (!menuKey.isEmpty()) lines.append(QStringLiteral("設定メニュー: 右クリックまたは %1").arg(KeyName(menuKey)));
    button->setToolTip(lines.join(QLatin1Char('\n')));
}

void AddCommandKey(QWidget& window, QPushButton* button, const QKeySequence& key, const char* name) {
    // click() does nothing while the button is disabled, so the key is then without effect too.
    QObject::connect(AddKey(window, key, name), &QAction::triggered, button, &QPushButton::click);
}

void AddMenuKey(QWidget& window, QPushButton* button, const QKeySequence& key, const char* name) {
    // With the button as context object, the lambda cannot run after the button is destroyed.
    QObject::connect(AddKey(window, key, name), &QAction::triggered, button, [button] { OpenContextMenu(button); });
}

}  // namespace

void AddWindowShortcuts(QWidget& window, Ui::TfrmMorvaneMain& ui) {
    const QKeySequence make(Qt::CTRL | Qt::Key_G), makeMenu(Qt::CTRL | Qt::SHIFT | Qt::Key_G);
    const QKeySequence autoKey(Qt::CTRL | Qt::Key_L), autoMenu(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
    const QKeySequence copy(Qt::CTRL | Qt::SHIFT | Qt::Key_C), clear(Qt::CTRL | Qt::SHIFT | Qt::Key_X);
    AddCommandKey(window, ui.bMake, make, "keyMake");
    AddMenuKey(window, ui.bMake, makeMenu, "keyMakeMenu");
    AddCommandKey(window, ui.bAuto, autoKey, "keyAuto");
    AddMenuKey(window, ui.bAuto, autoMenu, "keyAutoMenu");
    AddCommandKey(window, ui.bClipbord, copy, "keyCopy");
    AddCommandKey(window, ui.SpeedButton1, clear, "keyClear");
    NameKeysInToolTip(ui.bMake, QStringLiteral("生成開始"), make, makeMenu);
    NameKeysInToolTip(ui.bAuto, QStringLiteral("自動取得"), autoKey, autoMenu);
    NameKeysInToolTip(ui.bClipbord, QStringLiteral("コピー"), copy);
    NameKeysInToolTip(ui.SpeedButton1, QStringLiteral("クリア"), clear);
}

}  // namespace morvane
