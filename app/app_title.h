#pragma once

#include <QString>

namespace app {

// The application title from the executable's path: the file name after the
// last "/" or "\", cut at its first ".", the first character kept and the rest
// lower-cased (RATES.EXE gives Rates, rates.new.exe gives rates).
QString ApplicationTitle(const QString& executable_path);

}  // namespace app
