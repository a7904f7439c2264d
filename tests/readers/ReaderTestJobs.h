#pragma once

#include "client/store/DatabaseController.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Jobs built in the tests, laid out as the queues lay them out, and a job store in a private
// home for the rows the readers write.
namespace readertest {

extern const QByteArray kUel;

// A PostScript-queue job stream: UEL, PJL header with the title, language switch, the given
// document, PJL trailer.
QByteArray postscriptJob(const QByteArray& title, const QByteArray& document);
// `count` lines of page drawing, none of which the reader takes.
QByteArray drawingLines(int count);
// A feature block as the print system writes it into the document.
QByteArray feature(const QByteArray& keyword, const QByteArray& choice);
// A PCL-queue job: UEL, then the given lines joined with CR LF (no break after the last).
QByteArray pclJob(const QList<QByteArray>& lines);

// The small fixture jobs kept in tests/fixtures/jobs.
QString fixture(const QString& name);

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the job into the spool folder and registers it as the job in flight.
    QString spool(const QString& name, const QByteArray& content);
    // Registers an existing file as the job in flight.
    QString registerJob(const QString& path);

    FileDetail row();
    QStringList trackingWords();

    TestEnvironment env_;
    DatabaseController store_;
    QString uuid_;
};

} // namespace readertest
