#include "app/window/ScreenReaderNames.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include "ui_MorvaneMain.h"

namespace morvane {
namespace {

// Qt reports a plain QWidget as a client area even when it is a top-level window, so screen
// readers would not see the window as one.
QAccessibleInterface* FrameFor(const QString& className, QObject* object) {
    if (className != QLatin1String("TfrmMorvaneMain") || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    return widget->isWindow() ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

}  // namespace

void NameForScreenReaders(Ui::TfrmMorvaneMain& ui) {
    static const bool installed = [] {
        QAccessible::installFactory(FrameFor);
        return true;
    }();
    (void)installed;
    ui.Label1->setBuddy(ui.e1);
    ui.Label2->setBuddy(ui.e2);
    ui.Label3->setBuddy(ui.e3);
    ui.Memo1->setAccessibleName(QStringLiteral("生成されたHTML"));
    ui.webInfo->setAccessibleName(QStringLiteral("案内"));
    QObject::connect(ui.webInfo, &TDeferredWebView::BrowserReady, ui.webInfo, [](QWidget* browser) {
        if (browser != nullptr) browser->setAccessibleName(QStringLiteral("案内"));
    });
    ui.bMake->setAccessibleName(QStringLiteral("生成開始"));
    ui.bClipbord->setAccessibleName(QStringLiteral("コピー"));
}

}  // namespace morvane
