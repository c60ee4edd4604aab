#include "app/settings_watch.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QtGlobal>

#include "app/decimal_separator.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace app {

SettingsWatch::SettingsWatch(QCoreApplication& application) : QObject(&application) {
  application.installNativeEventFilter(this);
  application.installEventFilter(this);
}

bool SettingsWatch::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()) {
    ReadDecimalSeparator();
  }
  return QObject::eventFilter(watched, event);
}

bool SettingsWatch::nativeEventFilter(const QByteArray& event_type, void* message,
                                      qintptr* result) {
  Q_UNUSED(result);
#ifdef Q_OS_WIN
  if (event_type == "windows_generic_MSG") {
    const MSG* msg = static_cast<const MSG*>(message);
    // A restarted desktop shell announces itself so; the settings may have
    // changed while it was away.
    static const UINT shell_restarted = RegisterWindowMessageW(L"TaskbarCreated");
    if (AnnouncesRegionalChange(msg->message, reinterpret_cast<const char16_t*>(msg->lParam)) ||
        (shell_restarted != 0 && msg->message == shell_restarted)) {
      ReadDecimalSeparator();
    }
  }
#else
  Q_UNUSED(event_type);
  Q_UNUSED(message);
#endif
  // Qt goes on with the message as well (screens, theme).
  return false;
}

}  // namespace app
