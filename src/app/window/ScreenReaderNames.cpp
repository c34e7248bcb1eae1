#include "app/window/ScreenReaderNames.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <vector>

#include "app/window/AccessibleTree.h"
#include "ui_MorvaneMain.h"

namespace morvane {
namespace {

const QString kPanelName = QStringLiteral("案内");

// The panel's frames, compared by address only: Qt also asks about objects that are being
// destroyed, whose members must not be touched.
std::vector<const QObject*>& Panels() {
    static std::vector<const QObject*> panels;
    return panels;
}

bool IsPanel(const QObject* object) { return std::find(Panels().begin(), Panels().end(), object) != Panels().end(); }

// Qt reports a plain QWidget as a client area even when it is a top-level window, so screen
// readers would not see the window as one. It reports a QFrame as a border, which AT-SPI calls a
// frame, a window's role: the panel's two frames are a group. The copy note is a notification,
// which screen readers speak when it shows (an alert they speak only as a window of its own).
// The application lists its shown windows only, and plain widgets (a viewport, the panel's
// holder) claim the focus only when they have it themselves.
QAccessibleInterface* RoleFor(const QString& className, QObject* object) {
    if (object == qApp) return new TShownWindowsApplication;
    // Asked for "QWidget" only when no class below it has an interface of its own.
    if (className == u"QWidget" || className == u"TDeferredWebView")
        return new TFocusWhereItIs(static_cast<QWidget*>(object));
    if (className == u"QFrame" && IsPanel(object)) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    }
    if (className == u"TCopyNote")
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    if (className != u"TfrmMorvaneMain" || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    return widget->isWindow() ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

// The browser's own widgets (the one that takes the focus arrives with the page) are named as
// the panel is, so Tab into the page lands on something with a name.
class NameBrowserParts final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) static_cast<QWidget*>(child)->setAccessibleName(kPanelName);
        }
        return QObject::eventFilter(watched, event);
    }
};

void NameBrowser(QWidget* browser) {
    browser->setAccessibleName(kPanelName);
    for (QWidget* part : browser->findChildren<QWidget*>()) part->setAccessibleName(kPanelName);
    browser->installEventFilter(new NameBrowserParts(browser));
}

}  // namespace

void NameForScreenReaders(Ui::TfrmMorvaneMain& ui) {
    static const bool installed = [] {
        QAccessible::installFactory(RoleFor);
        // Made before the factory was there, when a screen reader asked early: made anew.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(qApp);
            made != nullptr && dynamic_cast<TShownWindowsApplication*>(made) == nullptr) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
        return true;
    }();
    (void)installed;
    ui.Label1->setBuddy(ui.e1);
    ui.Label2->setBuddy(ui.e2);
    ui.Label3->setBuddy(ui.e3);
    ui.Memo1->setAccessibleName(QStringLiteral("生成されたHTML"));
    ui.webInfo->setAccessibleName(kPanelName);
    ui.Panel1->setAccessibleName(kPanelName);
    ui.Panel10->setAccessibleName(kPanelName);
    for (QWidget* panel : {static_cast<QWidget*>(ui.Panel1), static_cast<QWidget*>(ui.Panel10)}) {
        Panels().push_back(panel);
        // One made before the frame was known here (when a screen reader asked early) goes.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(panel);
            made != nullptr && made->role() != QAccessible::Grouping) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
        QObject::connect(panel, &QObject::destroyed, [panel] { std::erase(Panels(), panel); });
    }
    QObject::connect(ui.webInfo, &TDeferredWebView::BrowserReady, ui.webInfo, [](QWidget* browser) {
        if (browser != nullptr) NameBrowser(browser);
    });
    ui.bMake->setAccessibleName(QStringLiteral("生成開始"));
    ui.bClipbord->setAccessibleName(QStringLiteral("コピー"));
}

}  // namespace morvane
