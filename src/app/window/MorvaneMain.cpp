/*
 * Wires the window's controls to the link composer, the destination lookup and the clipboard. The
 * constructor creates the controls and prepares the client before the handlers, choices and
 * shortcuts that use them, and FormCreate then sets the starting state. Button clicks run their
 * handlers through RunGuarded. Generating leaves the composed bytes and a snapshot of the memo,
 * which copying later compares with the memo to choose what to hand out; the lookup shares the
 * client that the menu choices configure.
 */
#include "app/window/MorvaneMain.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <string>
#include <utility>

#include "app/window/BlockingTask.h"
#include "app/window/ChoiceMenu.h"
#include "app/window/CopyNote.h"
#include "app/window/ErrorReport.h"
#include "app/window/HeldInput.h"
#include "app/window/InfoPage.h"
#include "app/window/LookupFailureText.h"
#include "app/window/SystemProxy.h"
#include "app/window/PanelFocusFrame.h"
#include "app/window/ScreenReaderNames.h"
#include "app/window/WindowLook.h"
#include "app/window/WindowSettings.h"
#include "app/window/WindowShortcuts.h"
#include "link/LinkComposer.h"
#include "link/NonUtf8Bytes.h"
#include "lookup/DestinationLookup.h"
#include "lookup/HttpClient.h"
#include "ui_MorvaneMain.h"

namespace {

// The size is passed on explicitly, so a NUL inside the text does not cut it short.
std::string ToBytes(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString FromBytes(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The memo's text as the user left it: every character kept (toPlainText would turn a no-break
// space into a space), the user's line breaks (Enter ends a block, Shift+Enter puts U+2028) as LF.
QString EditedText(QString raw) {
    return raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
}

}  // namespace

TfrmMorvaneMain::TfrmMorvaneMain(QWidget* parent) : TfrmMorvaneMain(morvane::LookUpDestination, parent) {}

TfrmMorvaneMain::TfrmMorvaneMain(DestinationLookup lookUp, QWidget* parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::TfrmMorvaneMain>()),
      IdHTTP1(std::make_unique<morvane::HttpClient>()),
      m_lookUp(std::move(lookUp)) {
    // Must come first: it creates the widgets that every later step reaches through m_ui.
    m_ui->setupUi(this);
    IdHTTP1->SetProxyFinder(morvane::SystemProxyFinder());
    morvane::ApplyWindowLook(*this, *m_ui);
    ConnectHandlers();
    SetUpChoices();
    SetUpKeyboardAndScreenReaders();
    morvane::RunGuarded([this] { FormCreate(); });
}

// Defined here because the header only declares Ui::TfrmMorvaneMain and HttpClient, and unique_ptr
// needs the complete types to delete them.
TfrmMorvaneMain::~TfrmMorvaneMain() = default;

void TfrmMorvaneMain::ConnectHandlers() {
    // Wraps a handler for connect. The member pointer is captured by value, as the parameter is
    // gone by the time of a click; the wrapper takes no argument, so Qt drops the checked flag of
    // clicked.
    const auto guarded = [this](void (TfrmMorvaneMain::*handler)()) {
        return [this, handler] { morvane::RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(m_ui->bMake, &QPushButton::clicked, this, guarded(&TfrmMorvaneMain::bMakeClick));
    connect(m_ui->bAuto, &QPushButton::clicked, this, guarded(&TfrmMorvaneMain::bAutoClick));
    connect(m_ui->bClipbord, &QPushButton::clicked, this, guarded(&TfrmMorvaneMain::bClipbordClick));
    connect(m_ui->SpeedButton1, &QPushButton::clicked, this, guarded(&TfrmMorvaneMain::SpeedButton1Click));
}

// The user's stored choices, each a checkable item of a button's right-click menu that takes
// effect and is stored at once. A choice that cannot be stored holds for this window; the error
// box says so.
void TfrmMorvaneMain::SetUpChoices() {
    using morvane::LinkForm;
    // The stored values reach the client here, before a lookup can run; the callbacks below carry
    // later changes.
    const morvane::StoredChoices stored = morvane::ReadStoredChoices();
    IdHTTP1->SetHttpsAllowed(stored.followHttps);
    IdHTTP1->SetMetaRefresh(stored.followMetaRefresh);
    morvane::AddChoice(*m_ui->bAuto, QStringLiteral("actFollowHttps"), QStringLiteral("HTTPSのアドレスも追う"),
                       QStringLiteral("https:// のアドレスも取得し、その先の転送も追います。"), stored.followHttps,
                       [this](bool on) {
                           // The client is set before storing, because StoreFollowHttps throws
                           // when the file cannot be written; the other way round, the choice
                           // would be lost for this window too.
                           IdHTTP1->SetHttpsAllowed(on);
                           morvane::StoreFollowHttps(on);
                       });
    morvane::AddChoice(*m_ui->bAuto, QStringLiteral("actFollowMetaRefresh"), QStringLiteral("metaタグの自動転送も追う"),
                       QStringLiteral("ページのmetaタグによる転送（http-equiv=\"refresh\"、10秒以内）も追います。\n"
                                      "スクリプトは実行しません。"),
                       stored.followMetaRefresh, [this](bool on) {
                           IdHTTP1->SetMetaRefresh(on);
                           morvane::StoreFollowMetaRefresh(on);
                       });
    // This choice has no setting in the client, so its action is kept and bMakeClick reads it each
    // time; the callback only stores.
    m_todayForm = morvane::AddChoice(
        *m_ui->bMake, QStringLiteral("actTodayForm"), QStringLiteral("今のブラウザ向けに生成（title・rel=sponsored）"),
        QStringLiteral("ステータスバー表示用の文字をtitle属性に入れます（今のブラウザはマウスを載せると表示します）。\n"
                       "rel=\"sponsored noopener\" と画像のaltも付けます。外すと従来の onMouseOver 形式です。"),
        stored.form == LinkForm::Today,
        [](bool on) { morvane::StoreLinkForm(on ? LinkForm::Today : LinkForm::Classic); });
}

void TfrmMorvaneMain::SetUpKeyboardAndScreenReaders() {
    morvane::AddWindowShortcuts(*this, *m_ui);
    morvane::NameForScreenReaders(*m_ui);
    morvane::ShowFocusFrameAround(m_ui->Panel1, m_ui->webInfo);
    m_copyNote = new TCopyNote(m_ui->SpeedButton1);
}

void TfrmMorvaneMain::FormCreate() {
    m_ui->webInfo->Navigate(QUrl(QString::fromUtf8(morvane::InfoPageAddress)));
    m_ui->e1->clear();
    m_ui->e2->clear();
    m_ui->r1->setChecked(true);
    m_ui->e3->clear();
    m_ui->Memo1->clear();
}

void TfrmMorvaneMain::bMakeClick() {
    // The memo and both remembered texts are emptied together before anything can return or throw,
    // so an empty address or a failing ComposeLink leaves no earlier line to be copied.
    m_ui->Memo1->clear();
    m_generated.clear();
    m_generatedShown.clear();
    if (m_ui->e1->text().isEmpty()) return;
    morvane::LinkRequest request;
    request.AffiliateAddress = ToBytes(m_ui->e1->text());
    request.StatusText = ToBytes(m_ui->e2->text());
    request.Kind = m_ui->r1->isChecked() ? morvane::LinkType::Text : morvane::LinkType::Image;
    request.Content = ToBytes(m_ui->e3->text());
    request.Form = m_todayForm->isChecked() ? morvane::LinkForm::Today : morvane::LinkForm::Classic;
    m_generated = morvane::ComposeLink(request);
    m_ui->Memo1->setPlainText(FromBytes(m_generated));
    // Read back from the document, not taken from the string just set: the memo holds line breaks
    // as its own separators, so a text of several lines would never compare equal.
    m_generatedShown = m_ui->Memo1->document()->toRawText();
}

void TfrmMorvaneMain::bAutoClick() {
    // What the user does during the lookup and its failure box takes effect after both.
    const morvane::UserInputHold hold;
    std::string destination;
    // Read before the task starts, since widgets may be used on the user-interface thread only.
    // The task borrows this copy by reference, so it has to outlive the lookup.
    const std::string address = ToBytes(m_ui->e1->text());
    try {
        // Off the user-interface thread: the window stays painted and answers while the server
        // is slow; the user's input waits and is handled after the lookup.
        destination = morvane::RunOffUiThread([&] { return m_lookUp(*IdHTTP1, address); });
    } catch (const morvane::LookupFailure& failure) {
        // e2 keeps its earlier text until the box is closed. Only a LookupFailure is handled here;
        // another exception goes on to RunGuarded and leaves e2 as it was.
        morvane::ShowMessage(QStringLiteral("自動取得不能！"), morvane::DescribeLookupFailure(failure), this);
        m_ui->e2->clear();
        return;
    }
    // Escaped before decoding, because fromLocal8Bit would replace bytes that are not UTF-8 and
    // lose them; a lone byte E9 is shown as %E9.
    m_ui->e2->setText(FromBytes(morvane::EscapeNonUtf8Bytes(destination)));
}

void TfrmMorvaneMain::bClipbordClick() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    const QString shown = m_ui->Memo1->document()->toRawText();
    // The comparison is by content, so an edit that is taken back counts as unchanged.
    clipboard->setText(shown == m_generatedShown ? FromBytes(m_generated) : EditedText(shown));
    m_copyNote->Flash();
}

// The remembered line stays, but an emptied memo no longer matches its snapshot, so a copy then
// gives empty text, not the old line.
void TfrmMorvaneMain::SpeedButton1Click() { m_ui->Memo1->clear(); }
