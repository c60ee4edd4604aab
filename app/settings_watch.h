#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QByteArray;
class QCoreApplication;

namespace app {

// Reads the decimal separator again when Windows announces a change of the
// regional settings. Qt on Windows turns WM_SETTINGCHANGE into no locale
// change event, so the message is caught where it arrives, in the native
// events of the program's windows; elsewhere nothing arrives and it does
// nothing. Owned by the application, and installed there while it lives.
class SettingsWatch : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit SettingsWatch(QCoreApplication& application);

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;
};

}  // namespace app
