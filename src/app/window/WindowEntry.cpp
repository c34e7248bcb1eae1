// The entry of libmorvane_window.so, called by the program after its single-instance guard.
#include <QtGlobal>

#include "app/window/RunApplication.h"

extern "C" Q_DECL_EXPORT int morvane_run_window(const char* programPath, int lockSocket) {
    return morvane::RunApplication(programPath, lockSocket);
}
