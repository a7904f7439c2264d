#pragma once

#include <QString>

#include <cstdint>

// One recorded pipeline step of a job. `file_details` is the link to the job's FileDetail row
// (its `_pk`); the client never sets it, so it reads 0.
struct FileTracking {
    std::int64_t _pk = 0;
    QString file_id;
    QString file_status;
    QString insert_dt;
    QString update_dt;
    QString start_time;
    QString end_time;
    QString status_in;
    QString uuid;
    std::int64_t file_details = 0;
};
