/*
 * Owns the window a test drives; ShowForm must run before Control, which searches form_.
 */
#pragma once

#include <memory>
#include <string>

#include <QString>
#include <QtTest>

#include "app/unit1.h"
#include "net/http_client.h"

// The window under test, shown and active, and its controls by name.
class FormFixture {
 protected:
  void ShowForm(const std::string& url, const net::HttpSettings& settings) {
    form_ = std::make_unique<TForm1>(url, settings);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  template <typename T>
  T* Control(const char* name) const {
    T* control = form_->findChild<T*>(QString::fromLatin1(name));
    // A control of another type than T also ends here; qFatal aborts, so callers never get null.
    if (control == nullptr) qFatal("no control %s", name);
    return control;
  }

  std::unique_ptr<TForm1> form_;
};
