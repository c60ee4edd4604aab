#include "app/app_title.h"

#include <algorithm>

namespace app {

QString ApplicationTitle(const QString& executable_path) {
  // Both separators count: the rule comes from a platform whose paths use "\".
  const qsizetype slash =
      std::max(executable_path.lastIndexOf(u'/'), executable_path.lastIndexOf(u'\\'));
  QString name = executable_path.mid(slash + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  // Keep a first character outside the BMP whole.
  const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(first) + name.mid(first).toLower();
}

}  // namespace app
