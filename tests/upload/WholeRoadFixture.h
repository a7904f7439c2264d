#pragma once

#include "UploadFixture.h"

#include "client/store/JobRoadRecord.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>

#include <vector>

// The upload world with the whole road installed: the real compression and upload step, a
// school set up, the bundle configuration counted as read, a spool folder and a template job.
// Jobs are put in the spool folder and, when they should be found by the retry or a sign-in,
// registered in the store as an earlier poll left them.
class WholeRoadFixture : public UploadFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A spool file of its own content, `age` seconds old.
    QString spoolJob(const QString& name, int age);
    // A job registered earlier: "Y" with the user's id (not uploaded), or "N" (waiting).
    QString storedJob(const QString& name, const QString& statusIn, const QString& userId);
    // The job's road as a client stopped after `step` left it: file id `fileId`, the print
    // server "127.0.0.1" (also the upload server), release code "123456".
    static void recordRoad(const QString& uuid, JobRoadRecord::Step step, std::int64_t fileId);
    // "ann@school.edu" signed in at launch (stored credentials and user id); answers the id.
    QString signedInUser();
    // Every job row, waiting ("N") or taken ("Y").
    std::vector<FileDetail> allRows() const;
    // generateID answers `count` good replies with the file ids from `first` on, one per
    // request, all for the print server "127.0.0.1".
    void issueIds(qint64 first, int count);
    // The sign-in typed in the login window ("ann", "pw").
    static void pressSignIn();

    QString spool_;
    QByteArray template_;
    QMap<QString, QByteArray> contents_; // spool path -> content
};
