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
#include "app/window/CopyNote.h"
#include "app/window/ErrorReport.h"
#include "app/window/HeldInput.h"
#include "app/window/HttpsSetting.h"
#include "app/window/InfoPage.h"
#include "app/window/NonUtf8Bytes.h"
#include "app/window/PanelFocusFrame.h"
#include "app/window/ScreenReaderNames.h"
#include "app/window/WindowLook.h"
#include "app/window/WindowShortcuts.h"
#include "link/LinkComposer.h"
#include "lookup/DestinationLookup.h"
#include "lookup/HttpClient.h"
#include "ui_MorvaneMain.h"

namespace {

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
    m_ui->setupUi(this);
    morvane::ApplyWindowLook(*this, *m_ui);
    ConnectHandlers();
    SetUpHttpsChoice();
    SetUpKeyboardAndScreenReaders();
    morvane::RunGuarded([this] { FormCreate(); });
}

TfrmMorvaneMain::~TfrmMorvaneMain() = default;

void TfrmMorvaneMain::ConnectHandlers() {
    const auto guarded = [this](void (TfrmMorvaneMain::*handler)()) {
        return [this, handler] { morvane::RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(m_ui->bMake, &QPushButton::clicked, this, guarded(&TfrmMorvaneMain::bMakeClick));
    connect(m_ui->bAuto, &QPushButton::clicked, this, guarded(&TfrmMorvaneMain::bAutoClick));
    connect(m_ui->bClipbord, &QPushButton::clicked, this, guarded(&TfrmMorvaneMain::bClipbordClick));
    connect(m_ui->SpeedButton1, &QPushButton::clicked, this, guarded(&TfrmMorvaneMain::SpeedButton1Click));
}

void TfrmMorvaneMain::SetUpKeyboardAndScreenReaders() {
    morvane::AddWindowShortcuts(*this, *m_ui);
    morvane::NameForScreenReaders(*m_ui);
    morvane::ShowFocusFrameAround(m_ui->Panel1, m_ui->webInfo);
    m_copyNote = new TCopyNote(m_ui->SpeedButton1);
}

// Whether lookups also follow https addresses: the user's stored choice, switched by the one
// checkable item of bAuto's right-click menu and stored again at once.
void TfrmMorvaneMain::SetUpHttpsChoice() {
    const bool follow = morvane::ReadFollowHttps();
    IdHTTP1->SetHttpsAllowed(follow);
    auto* choice = new QAction(QStringLiteral("HTTPSのアドレスも追う"), m_ui->bAuto);
    choice->setObjectName(QStringLiteral("actFollowHttps"));
    choice->setCheckable(true);
    choice->setChecked(follow);
    m_ui->bAuto->addAction(choice);
    m_ui->bAuto->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(choice, &QAction::toggled, this,
            [this](bool on) { morvane::RunGuarded([this, on] { FollowHttpsToggled(on); }); });
}

// The choice holds for this window even when it cannot be stored; the error box says so.
void TfrmMorvaneMain::FollowHttpsToggled(bool follow) {
    IdHTTP1->SetHttpsAllowed(follow);
    morvane::StoreFollowHttps(follow);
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
    m_ui->Memo1->clear();
    m_generated.clear();
    m_generatedShown.clear();
    if (m_ui->e1->text().isEmpty()) return;
    morvane::LinkRequest request;
    request.AffiliateAddress = ToBytes(m_ui->e1->text());
    request.StatusText = ToBytes(m_ui->e2->text());
    request.Kind = m_ui->r1->isChecked() ? morvane::LinkType::Text : morvane::LinkType::Image;
    request.Content = ToBytes(m_ui->e3->text());
    m_generated = morvane::ComposeLink(request);
    m_ui->Memo1->setPlainText(FromBytes(m_generated));
    m_generatedShown = m_ui->Memo1->document()->toRawText();
}

void TfrmMorvaneMain::bAutoClick() {
    // What the user does during the lookup and its failure box takes effect after both.
    const morvane::UserInputHold hold;
    std::string destination;
    const std::string address = ToBytes(m_ui->e1->text());
    try {
        // Off the user-interface thread: the window stays painted and answers while the server
        // is slow; the user's input waits and is handled after the lookup.
        destination = morvane::RunOffUiThread([&] { return m_lookUp(*IdHTTP1, address); });
    } catch (const morvane::LookupFailure&) {
        morvane::ShowMessage(QStringLiteral("自動取得不能！"));
        m_ui->e2->clear();
        return;
    }
    m_ui->e2->setText(FromBytes(morvane::EscapeNonUtf8Bytes(destination)));
}

void TfrmMorvaneMain::bClipbordClick() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    const QString shown = m_ui->Memo1->document()->toRawText();
    clipboard->setText(shown == m_generatedShown ? FromBytes(m_generated) : EditedText(shown));
    m_copyNote->Flash();
}

void TfrmMorvaneMain::SpeedButton1Click() { m_ui->Memo1->clear(); }
