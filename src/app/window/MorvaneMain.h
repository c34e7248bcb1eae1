#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QAction;
namespace Ui {
class TfrmMorvaneMain;
}
namespace morvane {
class HttpClient;
}
class TCopyNote;

// The program's only window: the inputs of one link, four commands (generate, look up, copy,
// clear), the output box and the information panel. Its controls come from MorvaneMain.ui and
// keep their short names there (e1, e2, e3, r1, r2, Memo1, bMake, bAuto, bClipbord,
// SpeedButton1, webInfo); the handlers only move text between them, the link composer, the
// destination lookup and the clipboard. Widget text becomes bytes, and bytes widget text, through
// the system encoding (UTF-8); bytes of a lookup result that are not UTF-8 reach e2 as %XX. The
// fields take text of any length. Copy hands out the generated line's own bytes while the memo
// is unchanged since generating, else the memo's text with line breaks as LF. The lookup runs
// off the user-interface thread while the window stays painted; it follows https addresses only
// when the user has chosen so in bAuto's right-click menu, and meta refresh pages likewise; the
// line is built in today's form when chosen in bMake's right-click menu (all stored, see
// WindowSettings.h). A failed lookup's box says why under "自動取得不能！". Keys reach the
// commands and menus from anywhere in the window (WindowShortcuts.h), screen readers hear each
// control's name (ScreenReaderNames.h), and a copy is confirmed beside the buttons.
//
// The window is 403 x 551, fixed, centred on the screen, and cannot be maximised. FormCreate runs
// in the constructor, so the fields and the memo are empty and r1 is checked before it is shown.
// An exception out of a handler reaches the application's default error handler (ErrorReport.h).
class TfrmMorvaneMain final : public QWidget {
    Q_OBJECT

public:
    // The destination lookup that bAuto runs: morvane::LookUpDestination, unless a test puts in
    // one that fails in a way no server can make it fail.
    using DestinationLookup = std::function<std::string(morvane::HttpClient&, std::string_view)>;

    explicit TfrmMorvaneMain(QWidget* parent = nullptr);
    explicit TfrmMorvaneMain(DestinationLookup lookUp, QWidget* parent = nullptr);
    ~TfrmMorvaneMain() override;
    Q_DISABLE_COPY_MOVE(TfrmMorvaneMain)

private:
    void ConnectHandlers();
    void SetUpChoices();
    void SetUpKeyboardAndScreenReaders();

    void FormCreate();
    void bClipbordClick();
    void bMakeClick();
    void SpeedButton1Click();
    void bAutoClick();

    std::unique_ptr<Ui::TfrmMorvaneMain> m_ui;
    // One client for the window's life: it keeps its last address, cookies and connection.
    std::unique_ptr<morvane::HttpClient> IdHTTP1;
    DestinationLookup m_lookUp;
    // The checkable item of bMake's right-click menu: checked, the line is built in today's form.
    QAction* m_todayForm = nullptr;
    // The last generated line and the memo's raw text right after showing it: while the memo
    // still holds exactly that, Copy hands out the line's own bytes.
    std::string m_generated;
    QString m_generatedShown;
    TCopyNote* m_copyNote = nullptr;
};
