/*
 * Chooses the failure box's sentence from the failure's cause. DescribeLookupFailure answers most
 * causes with fixed advice and hands status codes and proxy causes to helpers. Where only the
 * exception's message tells what happened, Reason supplies it, cut to a length that fits.
 */
#include "app/window/LookupFailureText.h"

#include "lookup/DestinationLookup.h"
#include "lookup/HttpSettings.h"

namespace morvane {
namespace {

// The lookup's reason names a host and a port at most; a server's bytes never get this long.
constexpr qsizetype kMaxReasonLength = 160;

QString Reason(const LookupFailure& failure) {
    QString reason = QString::fromLocal8Bit(failure.what());
    if (reason.size() <= kMaxReasonLength) return reason;
    // Lengths are in UTF-16 units: a reason of 200 keeps 159 and gains the ellipsis, 160 in all.
    // When the last unit kept is the first half of a surrogate pair, it goes too, since half a
    // pair is no character.
    qsizetype keep = kMaxReasonLength - 1;
    if (reason.at(keep - 1).isHighSurrogate()) --keep;
    return reason.left(keep) + QChar(0x2026);
}

// From 500 up the fault is the server's, so 503 advises waiting; a lower status such as 404 points
// to the address. Without a status the sentence names no number.
QString DescribeStatus(std::optional<int> status) {
    if (!status) return QStringLiteral("サーバーがエラーを返しました。アドレスが正しいか確かめてください。");
    const QString said = QStringLiteral("サーバーが %1 を返しました。").arg(*status);
    return said + (*status >= 500 ? QStringLiteral("しばらくしてから試してください。")
                                  : QStringLiteral("アドレスが正しいか確かめてください。"));
}

// The proxy's name is host:port, never its credentials.
QString ProxyName(const LookupFailure& failure) { return QString::fromStdString(failure.Proxy()); }

QString DescribeProxyFailure(const LookupFailure& failure) {
    switch (failure.Cause()) {
        case FailureCause::ProxySetting:
            return QStringLiteral("プロキシの設定を使えません（%1）。").arg(Reason(failure));
        case FailureCause::ProxyConnection:
            return QStringLiteral("プロキシ %1 に接続できません。プロキシの設定とネットワークの接続を確かめてください。")
                .arg(ProxyName(failure));
        case FailureCause::ProxyAuth:
            return QStringLiteral("プロキシ %1 がユーザー名とパスワードを求めています。プロキシの設定を確かめてください。")
                .arg(ProxyName(failure));
        // DescribeLookupFailure sends only ProxyRefused here, the other three proxy causes having
        // their own cases. A refusal without a status shows "?".
        default: {
            const QString status = failure.Status() ? QString::number(*failure.Status()) : QStringLiteral("?");
            // Both values go into one arg call, which fills the places in a single pass; chained
            // calls would take a "%2" inside the proxy's name for a place.
            return QStringLiteral("プロキシ %1 が接続を断りました（%2）。").arg(ProxyName(failure), status);
        }
    }
}

}  // namespace

QString DescribeLookupFailure(const LookupFailure& failure) {
    switch (failure.Cause()) {
        case FailureCause::HttpsOff:
            return QStringLiteral(
                "httpsのアドレスです。「自動取得」を右クリックして「HTTPSのアドレスも追う」を選ぶと追えます。");
        case FailureCause::Address:
            return QStringLiteral("取得できないアドレスです。アフィリエイトURLを確かめてください。");
        case FailureCause::NameNotFound:
            return QStringLiteral("サーバー名が見つかりません。アドレスの綴りとネットワークの接続を確かめてください。");
        case FailureCause::Connection:
            return QStringLiteral("サーバーに接続できないか、接続が途中で切れました。しばらくしてから試してください。");
        case FailureCause::Tls:
        case FailureCause::Certificate:
        case FailureCause::TlsModule:
            return QStringLiteral("安全な接続ができません（%1）。").arg(Reason(failure));
        case FailureCause::TimeLimit:
            // With a proxy in between, either side may have been the slow one, so both are named.
            if (!failure.Proxy().empty()) {
                return QStringLiteral("サーバーかプロキシ %1 が時間内に応答しません。しばらくしてから試してください。")
                    .arg(ProxyName(failure));
            }
            return QStringLiteral("サーバーが時間内に応答しません。しばらくしてから試してください。");
        case FailureCause::Status:
            return DescribeStatus(failure.Status());
        case FailureCause::TooManyRedirects:
            return QStringLiteral("転送が多すぎます（上限%1回）。転送が循環していないか確かめてください。")
                .arg(http::kRedirectMaximum);
        case FailureCause::ProxySetting:
        case FailureCause::ProxyConnection:
        case FailureCause::ProxyAuth:
        case FailureCause::ProxyRefused:
            return DescribeProxyFailure(failure);
        case FailureCause::Other:
            // Leaves the switch for the general sentence below. There is no default case, so a
            // compiler that warns of unhandled enumerators points here when a cause is added.
            break;
    }
    return QStringLiteral("サーバーの応答を読み取れません（%1）。").arg(Reason(failure));
}

}  // namespace morvane
