/*
 * Builds the test window in code: each control gets a parent, an object name, a place and, where
 * it has one, a stored order kept as a property. Parents own their controls, so the form deletes
 * nothing itself. The inner page of webInfo must be installed as its focus proxy before the tab
 * stop can be switched.
 */
#include "app/window/edit/TestForm.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/window/CBEditEx.h"

namespace {

// Extra arguments go ahead of the parent, as in Qt's constructors that take a text and a parent. A
// negative tabOrder sets no property at all, so the tab-order list looks through the widget
// instead of naming it.
template <typename W, typename... Args>
W* Make(QWidget* parent, const char* name, QRect geometry, int tabOrder, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    if (tabOrder >= 0) w->setProperty("TabOrder", tabOrder);
    return w;
}

QPushButton* MakeSpeedButton(QWidget* parent, const char* name, QRect geometry) {
    auto* b = Make<QPushButton>(parent, name, geometry, -1, QString::fromLatin1(name));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

TestForm::TestForm() {
    setObjectName(QStringLiteral("frmMorvaneMain"));
    setFixedSize(403, 551);
    Memo1 = Make<QPlainTextEdit>(this, "Memo1", {16, 295, 372, 138}, 1);
    Memo1->setTabChangesFocus(true);
    GroupBox1 = Make<QGroupBox>(this, "GroupBox1", {16, 4, 372, 239}, 0);
    e1 = Make<TCBEditEx>(GroupBox1, "e1", {10, 32, 350, 20}, 0);
    Label1 = Make<QLabel>(GroupBox1, "Label1", {10, 16, 89, 12}, -1, QStringLiteral("Label1"));
    Label2 = Make<QLabel>(GroupBox1, "Label2", {11, 65, 114, 12}, -1, QStringLiteral("Label2"));
    e2 = Make<TCBEditEx>(GroupBox1, "e2", {10, 81, 280, 20}, 1);
    GroupBox2 = Make<QGroupBox>(GroupBox1, "GroupBox2", {10, 110, 350, 60}, 2);
    r1 = Make<QRadioButton>(GroupBox2, "r1", {10, 15, 150, 17}, 0, QStringLiteral("r1"));
    r2 = Make<QRadioButton>(GroupBox2, "r2", {10, 35, 150, 17}, 1, QStringLiteral("r2"));
    r1->setChecked(true);
    Label3 = Make<QLabel>(GroupBox1, "Label3", {17, 183, 104, 12}, -1, QStringLiteral("Label3"));
    bAuto = MakeSpeedButton(GroupBox1, "bAuto", {296, 81, 66, 21});
    bMake = MakeSpeedButton(this, "bMake", {16, 249, 372, 41});
    Panel10 = Make<QFrame>(this, "Panel10", {0, 456, 403, 95}, 2);
    bClipbord = MakeSpeedButton(this, "bClipbord", {16, 433, 91, 20});
    SpeedButton1 = MakeSpeedButton(this, "SpeedButton1", {112, 433, 91, 20});
    // Created after Panel10 but stored as 3 within GroupBox1, so the list has it right behind
    // GroupBox2 and its radios.
    e3 = Make<TCBEditEx>(GroupBox1, "e3", {10, 199, 350, 20}, 3);
    Panel1 = Make<QFrame>(Panel10, "Panel1", {50, 8, 302, 82}, 0);
    webInfo = Make<QWidget>(Panel1, "webInfo", {1, 1, 300, 80}, 0);
    auto* page = Make<QWidget>(webInfo, "webInfoPage", {0, 0, 300, 80}, -1);
    webInfo->setFocusProxy(page);
    SetWebInfoTabStop(true);
}

// Changes the page's policy only; webInfo's own stays at no focus, so its tab stop has to be read
// from the proxy.
void TestForm::SetWebInfoTabStop(bool on) { webInfo->focusProxy()->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus); }
