#include "app/window/WindowLook.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <initializer_list>
#include <iterator>

#include "app/window/ProgramIcon.h"
#include "app/window/RadioArrows.h"
#include "app/window/ReadableStyle.h"
#include "ui_MorvaneMain.h"

// The copy glyph as XPM source, read by Qt's XPM reader directly: no image plugin is asked.
#include "app/resources/icons/copy.xpm"

// Resources live in a static library; the linker keeps them only when named.
static void InitResources() { Q_INIT_RESOURCE(morvane); }

namespace morvane {
namespace {

constexpr int kClientWidth = 403;
constexpr int kClientHeight = 551;

QFont WindowFont(int pixelHeight, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("sans-serif")});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void SetUpFrame(QWidget& window) {
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(kClientWidth, kClientHeight);
    window.setWindowIcon(ProgramIcon());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(), screen->availableGeometry()));
    }
}

void SetUpFonts(QWidget& window, Ui::TfrmMorvaneMain& ui) {
    window.setFont(WindowFont(12, false));
    ui.bMake->setFont(WindowFont(15, true));
    QPalette red = ui.bMake->palette();
    red.setColor(QPalette::ButtonText, Qt::red);
    ui.bMake->setPalette(red);
    ui.bClipbord->setFont(WindowFont(12, true));
}

// bMake's red is shaded, and the radio buttons ringed, to stay readable in the palette in use
// (a dark one above all, where pure red and the style's own ring nearly vanish).
void KeepReadable(QWidget& window, Ui::TfrmMorvaneMain& ui) {
    auto* style = new ReadableStyle();
    style->setParent(&window);
    for (QWidget* w : std::initializer_list<QWidget*>{ui.bMake, ui.r1, ui.r2}) w->setStyle(style);
    // A style whose indicator is taller than the form's row (Adwaita's) gets its height, about
    // the same middle, so that the indicator and its ring are not cut.
    for (QRadioButton* radio : {ui.r1, ui.r2}) {
        const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, radio);
        QRect row = radio->geometry();
        if (indicator <= row.height()) continue;
        row.setTop(row.top() - (indicator - row.height()) / 2);
        row.setHeight(indicator);
        radio->setGeometry(row);
    }
}

// At fractional scales (1.25, 1.5) Qt rounds the memo's text area (its viewport) outward, over
// the memo's right frame line. The memo paints the text area's colour itself, under its frame,
// and the text area lays its letters over it without a background of its own, so the line shows
// at every scale.
void KeepMemoFrameVisible(QPlainTextEdit& memo) {
    memo.viewport()->setAutoFillBackground(false);
    memo.setBackgroundRole(QPalette::Base);
    memo.setAutoFillBackground(true);
}

// Only the checked radio button of the group is a tab stop, as on the desktops this layout
// comes from; Tab therefore visits r1 or r2, never both.
void KeepCheckedRadioTabStop(QRadioButton* button) {
    const auto sync = [button](bool checked) { button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); };
    sync(button->isChecked());
    QObject::connect(button, &QRadioButton::toggled, button, sync);
}

// The browser that joins the panel after the first paint becomes its focus proxy, and Qt then
// files it last in the window's Tab chain, so Tab from e3 would reach the page before Memo1. The
// layout's chain is set again once it has joined, the same order the navigating field walks.
void RestoreTabChainWhenBrowserJoins(Ui::TfrmMorvaneMain& ui) {
    QObject::connect(ui.webInfo, &TDeferredWebView::BrowserReady, ui.webInfo, [&ui](QWidget* browser) {
        if (browser == nullptr) return;
        QWidget* const chain[] = {ui.e1, ui.e2, ui.r1, ui.r2, ui.e3, ui.Memo1, ui.webInfo};
        for (std::size_t i = 1; i < std::size(chain); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
    });
}

}  // namespace

void ApplyWindowLook(QWidget& window, Ui::TfrmMorvaneMain& ui) {
    InitResources();
    SetUpFrame(window);
    SetUpFonts(window, ui);
    KeepReadable(window, ui);
    KeepMemoFrameVisible(*ui.Memo1);
    QGuiApplication::setWindowIcon(window.windowIcon());  // the program's icon too (taskbar, message boxes)
    ui.bClipbord->setIcon(QIcon(QPixmap(copy_xpm)));
    ui.bClipbord->setIconSize(QSize(16, 16));
    ui.e1->setAttribute(Qt::WA_InputMethodEnabled, false);
    KeepCheckedRadioTabStop(ui.r1);
    KeepCheckedRadioTabStop(ui.r2);
    MoveWithEveryArrow(ui.r1);
    MoveWithEveryArrow(ui.r2);
    RestoreTabChainWhenBrowserJoins(ui);
    // Qt would start in the first focusable widget in creation order (Memo1); the focus starts in
    // the first tab stop of the tab order instead.
    ui.e1->setFocus();
}

}  // namespace morvane
