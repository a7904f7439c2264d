#pragma once

#include <QString>

// A program's bundle resources: files at <install prefix>/share/<deliverable>/, found from the
// running executable (a build tree has the same layout), never from a path compiled in.
class Bundle {
public:
    explicit Bundle(QString deliverable);

    // The bundle of the running program; its deliverable defaults to "quor-duzidudi".
    static Bundle& main();
    static void setMainDeliverable(const QString& deliverable);

    QString deliverable() const { return deliverable_; }
    QString resourceFolder() const;
    // The file "<name>.<type>" in the resource folder, or a null string when it is missing.
    QString pathForResource(const QString& name, const QString& type) const;

    // Tests point a bundle at a folder of their own.
    void setResourceFolderForTesting(const QString& folder);

private:
    QString deliverable_;
    QString overrideFolder_;
};
