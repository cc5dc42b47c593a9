#pragma once
#include <QCoreApplication>

namespace platform {

// Handles every pending window message of the thread, then returns.
inline void ProcessMessages() { QCoreApplication::processEvents(); }

}  // namespace platform
