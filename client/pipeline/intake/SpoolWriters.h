#pragma once

#include <QHash>
#include <QString>

// Which files of the spool folder a writer still holds open since it created or last wrote to
// them, as the kernel reports it (inotify): a file created or written to and not closed since may
// still grow, however long its writer paused and whatever end mark it already carries. A file
// not created or written to since the watch began is not known to be open. One per poll
// thread's controller.
class SpoolWriters {
public:
    SpoolWriters() = default;
    ~SpoolWriters();
    SpoolWriters(const SpoolWriters&) = delete;
    SpoolWriters& operator=(const SpoolWriters&) = delete;

    // Watches `folder` from now on (again when it is another folder or was made anew) and
    // reads what the kernel reported since the last call.
    void update(const QString& folder);
    // Whether the file `name` of the folder was created or written to and not closed since.
    bool stillOpen(const QString& name) const { return open_.value(name, false); }

private:
    void close();

    int fd_ = -1;
    int watch_ = -1;
    QString folder_;
    QHash<QString, bool> open_;
};
