#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <ostream>
#include <string>

#include "app/window/edit/TestForm.h"

class TCBEditEx;

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Counts the OnKeyDown signals of `field` for keys other than the modifier keys themselves.
class KeyDownLog {
public:
    explicit KeyDownLog(TCBEditEx* field);
    [[nodiscard]] const QList<std::pair<int, Qt::KeyboardModifiers>>& Keys() const { return m_keys; }

private:
    QObject m_context;  // ends the connection with the log
    QList<std::pair<int, Qt::KeyboardModifiers>> m_keys;
};

// Fixture: a shown, active TestForm with the focus in e1. Keys go where a keyboard sends them,
// to the focused widget, shortcut override first, carrying the text the key types on X11.
class FormTest : public testing::Test {
public:
    // Click `key` on `target`; `text` defaults to what the key types ("\r" for Return and Enter).
    static void ClickOn(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = {},
                        const QString& text = QStringLiteral("<default>"));
    // Click `key` on the focused widget.
    static void Click(Qt::Key key, Qt::KeyboardModifiers mods = {}, const QString& text = QStringLiteral("<default>"));
    // Object name of the focused widget (of the widget it stands in for when it is a focus proxy),
    // "(none)" when nothing has the focus.
    [[nodiscard]] static std::string Focused();

protected:
    void SetUp() override;

    std::unique_ptr<TestForm> m_form;
};
