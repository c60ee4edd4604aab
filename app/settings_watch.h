#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QByteArray;
class QCoreApplication;
class QEvent;

namespace app {

// Reads the decimal separator again when Windows announces a change of the
// regional settings, and when the desktop shell has restarted. Qt on Windows turns WM_SETTINGCHANGE
// into no locale change event, so the message is caught where it arrives, in the native events of
// the program's windows; elsewhere nothing arrives and it does nothing. Owned by the application,
// and installed there while it lives.
class SettingsWatch : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit SettingsWatch(QCoreApplication& application);

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

 protected:
  // A locale change sent to the application: Qt on Windows passes none on
  // to the windows, so the separator is read here for them.
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace app
