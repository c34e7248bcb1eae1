#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "app/window/MorvaneMain.h"

namespace morvane::test {

// A freshly created main window, shown and active, with access to its controls by object name.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { Create(std::make_unique<TfrmMorvaneMain>()); }
    void TearDown() override { m_window.reset(); }

    void Create(std::unique_ptr<TfrmMorvaneMain> window) {
        m_window = std::move(window);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    template <typename T = QWidget>
    T* Find(const char* name) const {
        T* w = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    QPlainTextEdit* Memo() const { return Find<QPlainTextEdit>("Memo1"); }
    void Click(const char* button) const { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    // Types into a field the way a user does: focus, then keys.
    void Type(const char* field, const QString& text) const {
        QLineEdit* e = Edit(field);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    std::unique_ptr<TfrmMorvaneMain> m_window;
};

}  // namespace morvane::test
