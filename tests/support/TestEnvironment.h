#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

// A private HOME, XDG folders and QUOR_ROOT for one test, put back as they were afterwards,
// so that nothing a test does reaches the real user's or machine's files.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    QString root() const { return dir_.path(); }
    QString home() const;
    QString quorRoot() const;
    QString applicationSupport() const;

    // Writes a file below the temporary root, making folders as needed.
    static bool writeFile(const QString& path, const QByteArray& content);
    static QByteArray readFile(const QString& path);

    // Folder of the built programs (build/bin) and of the test sources.
    static QString binaryFolder();
    static QString sourceFolder();

private:
    void setVariable(const char* name, const QByteArray& value);

    QTemporaryDir dir_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};
