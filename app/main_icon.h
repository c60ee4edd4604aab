#pragma once

#include <QIcon>

namespace app {

// The application icon, MAINICON of the original program. Each size is
// decoded the first time something asks for it, not at start-up.
QIcon MainIcon();

}  // namespace app
