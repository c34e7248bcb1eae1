#pragma once

#include <QString>

namespace morvane {

class LookupFailure;

// One line for the failure box under "自動取得不能！": what went wrong and, where the user can
// do something, what to do next. A refused secure connection and a broken response carry the
// lookup's own reason (OpenSSL's, in English), shortened to a line.
//
//   DescribeLookupFailure(LookupFailure("...", FailureCause::Status, 404))
//       == "サーバーが 404 を返しました。アドレスが正しいか確かめてください。"
[[nodiscard]] QString DescribeLookupFailure(const LookupFailure& failure);

}  // namespace morvane
