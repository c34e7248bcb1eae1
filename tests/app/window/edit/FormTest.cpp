/*
 * Shows a form, sends key clicks to its widgets and tells which one has the focus. SetUp leaves
 * the form active with e1 focused. Click finds the focused widget and hands over to ClickOn, which
 * fills in the key's usual text unless the caller gave one.
 */
#include "app/window/edit/FormTest.h"

#include <QApplication>
#include <QTest>

#include "app/window/CBEditEx.h"

namespace {

QString DefaultText(Qt::Key key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
    if (key == Qt::Key_Backspace) return QStringLiteral("\b");
    // Letters come out in lower case whatever the modifiers, so a test that needs a control
    // character must pass it as text.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return QString(QChar(key)).toLower();
    return {};
}

}  // namespace

void FormTest::SetUp() {
    m_form = std::make_unique<TestForm>();
    m_form->show();
    m_form->activateWindow();
    // QApplication reports a focus widget only in the active window, so the wait comes before the
    // focus check.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    m_form->e1->setFocus();
    ASSERT_EQ(Focused(), "e1");
}

void FormTest::ClickOn(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
    QTest::sendKeyEvent(QTest::Click, target, key, text == QStringLiteral("<default>") ? DefaultText(key) : text, mods);
}

void FormTest::Click(Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    ClickOn(target, key, mods, text);
}

std::string FormTest::Focused() {
    const QWidget* w = QApplication::focusWidget();
    if (w == nullptr) return "(none)";
    while (w->parentWidget() != nullptr && w->parentWidget()->focusProxy() == w) w = w->parentWidget();
    return w->objectName().toStdString();
}

KeyDownLog::KeyDownLog(TCBEditEx* field) {
    QObject::connect(field, &TCBEditEx::OnKeyDown, &m_context, [this](int& key, Qt::KeyboardModifiers shift) {
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta) {
            m_keys.append({key, shift});
        }
    });
}
