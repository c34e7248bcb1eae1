// The program's entry: the single-instance guard, then the application with its main window.
#include "app/guard/InstanceLock.h"
#include "app/guard/ProgramInfo.h"
#include "app/guard/SecondStart.h"
#include "app/guard/WindowModule.h"

int main(int argc, char** argv) {
    // Before the lock and any window: a question about the program is not a start.
    if (const int code = morvane::AnswerInfoRequest(argc, argv); code >= 0) return code;
    // The lock lives in this frame until the process ends; the kernel drops it with the process.
    const morvane::InstanceLock lock = morvane::InstanceLock::Take("EX_Morvane");
    // Another instance of this user runs: bring its window forward, or say why it cannot be.
    if (lock.State() == morvane::InstanceLock::Status::HeldByThisUser) return morvane::AnswerSecondStart(lock);
    return morvane::RunWindowModule(argc > 0 && argv[0] != nullptr ? argv[0] : "morvane", lock.ListeningSocket());
}
