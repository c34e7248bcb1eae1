#include "app/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace morvane {

std::jthread WarmUpFonts() {
    // FcConfigGetCurrent builds the default configuration once per process, atomically: whoever
    // comes second uses the first one's.
    return std::jthread([] { FcConfigGetCurrent(); });
}

}  // namespace morvane
