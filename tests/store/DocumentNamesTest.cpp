/*
 * Checks which name is shown for a spool job. DocumentNames::shown names a PROCESSING row that has
 * no read name from the job name in its file's header. It prefers the read name when the row has
 * one, and otherwise falls back to the time the job was printed. SpoolJobName::of, the header
 * reader, is then checked directly on a symlink, a missing file and a real file.
 */
#include "client/store/DocumentNames.h"
#include "client/store/SpoolJobName.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// insert_dt is the same for every row, so each fallback reads "Document printed at 00:21", with
// the seconds dropped.
FileDetail row(const QString& path, const QString& status, const QString& name = {}) {
    FileDetail detail;
    detail.file_path = path;
    detail.file_status = status;
    detail.file_name = name;
    detail.insert_dt = QStringLiteral("2026-03-02 00:21:07");
    return detail;
}

} // namespace

// A job not read yet is told of by the name its file's header carries, as it is once read;
// by when it was printed only when its file carries none.
TEST(DocumentNames, AJobOnItsWayIsNamedByItsFileBeforeItIsRead) {
    TestEnvironment env;
    const QString folder = env.root() + QStringLiteral("/spool");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray uel("\x1b%-12345X");
    // Each case pairs the file's bytes, the row's status and its read name with the name expected
    // back; name labels the case in SCOPED_TRACE output.
    const struct {
        const char* name;
        QByteArray content;
        const char* status;
        const char* readName;
        const char* expected;
    } cases[] = {
        {"quoted, more settings after it", uel + "@PJL JOB NAME=\"Field Trip\" DISPLAY=\"x\"\r\n",
         "PROCESSING", "", "Field Trip"},
        {"UTF-8", uel + "@PJL JOB NAME=\"Quarterly Report \xc3\xa9t\xc3\xa9\"\n", "PROCESSING", "",
         "Quarterly Report \u00e9t\u00e9"},
        {"bytes that are no UTF-8", uel + "@PJL JOB NAME=\"R\xe9sum\xe9\"\n", "PROCESSING", "",
         "R\u00e9sum\u00e9"},
        {"unquoted", uel + "@PJL JOB NAME = Budget\n", "PROCESSING", "", "Budget"},
        {"a quote never closed", uel + "@PJL JOB NAME=\"Budg\n", "PROCESSING", "",
         "Document printed at 00:21"},
        {"no name in the header", "%!PS-Adobe-3.0\n%%Pages: 1\n", "PROCESSING", "",
         "Document printed at 00:21"},
        {"read already: the read name", uel + "@PJL JOB NAME=\"Field Trip\"\n", "PROCESSING",
         "Essay", "Essay"},
        {"not on its way: not looked into", uel + "@PJL JOB NAME=\"Field Trip\"\n", "FAILED", "",
         "Document printed at 00:21"},
    };
    // Files are numbered from 1, so the first case's file, 1.ps, is the symlink target used below.
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/%1.ps").arg(++i);
        ASSERT_TRUE(TestEnvironment::writeFile(path, c.content));
        // An empty readName stands for a job not read yet.
        EXPECT_EQ(DocumentNames::shown(
                      row(path, QString::fromLatin1(c.status), QString::fromUtf8(c.readName))),
                  QString::fromUtf8(c.expected));
    }
    // A link in the spool folder is not followed, a missing file names nothing.
    const QString target = folder + QStringLiteral("/1.ps");
    const QString link = folder + QStringLiteral("/link.ps");
    // symlink returns 0 on success. Since 1.ps names "Field Trip", an empty answer for the link
    // shows the link is not followed, not that its target lacks a name.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
    EXPECT_TRUE(SpoolJobName::of(link).isEmpty());
    EXPECT_TRUE(SpoolJobName::of(folder + QStringLiteral("/none.ps")).isEmpty());
    EXPECT_EQ(SpoolJobName::of(target), "Field Trip");
}
