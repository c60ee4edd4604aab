// Closing the window while a download hangs ends the program at once with
// exit status 0, wherever the download hangs: in the name lookup, the
// connection attempt or a read. Runs the program's own start-up through the
// test entry (download_entry.cpp), which closes its window once the
// download waits.

#include <memory>
#include <string>

#include <QProcess>
#include <QtTest>

#include "tests/loopback/script_server.h"

class TestCloseDownload : public QObject {
  Q_OBJECT

 private slots:
  void closeEndsTheProgram_data() {
    QTest::addColumn<QString>("stall");
    QTest::newRow("name lookup") << "lookup";
    QTest::newRow("connection attempt") << "connect";
    QTest::newRow("read") << "read";
  }
  void closeEndsTheProgram() {
    QFETCH(QString, stall);
    std::unique_ptr<net_test::FullListener> full;
    std::unique_ptr<net_test::ScriptServer> server;
    std::string url = "http://stalled-lookup.invalid/";
    if (stall == u"connect") {
      full = std::make_unique<net_test::FullListener>();
      if (!full->Full()) QSKIP("the system completed every connection attempt; nothing hangs");
      url = "http://127.0.0.1:" + std::to_string(full->Port()) + "/";
    } else if (stall == u"read") {
      // Takes the request and never answers.
      server = std::make_unique<net_test::ScriptServer>(
          std::vector<net_test::ConnectionScript>{{{}, net_test::After::kKeep}});
      url = server->Url();
    }

    QProcess entry;
    entry.start(QStringLiteral(DOWNLOAD_ENTRY),
                {QString::fromStdString(url), stall, QStringLiteral("close")});
    QVERIFY2(entry.waitForStarted(), qPrintable(entry.errorString()));
    // A bound against a hang only: the download itself would wait minutes.
    const bool ended = entry.waitForFinished(10000);
    if (!ended) entry.kill();
    entry.waitForFinished();
    const QString out = QString::fromLocal8Bit(entry.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(entry.readAllStandardError());
    QVERIFY2(ended, qPrintable(QStringLiteral("still running after the close\n") + out + err));
    QCOMPARE(entry.exitStatus(), QProcess::NormalExit);
    QVERIFY2(entry.exitCode() == 0, qPrintable(err));
    // Closed during the download, which never ended.
    QCOMPARE(out, QStringLiteral("downloading\n"));
    for (const char* finding : {"Sanitizer", "runtime error", "LeakSanitizer"}) {
      QVERIFY2(!err.contains(QLatin1String(finding)), qPrintable(err));
    }
    if (server) {
      server->WaitIdle();
      QCOMPARE(server->Requests().at(0).size(), std::size_t(1));
    }
  }
};

QTEST_MAIN(TestCloseDownload)
#include "tst_close_download.moc"
