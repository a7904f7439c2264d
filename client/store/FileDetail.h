#pragma once

#include <QString>

#include <cstdint>

// One spooled job as the job store keeps it. Every attribute is text; a null text is an
// attribute that was never written.
struct FileDetail {
    std::int64_t _pk = 0;
    QString uuid;
    QString file_path;
    QString file_id;
    QString file_name;
    QString file_color;
    QString file_tot_page;
    QString file_tot_copy;
    QString file_duplex;
    QString file_size;
    QString file_status;
    QString file_status_percentage;
    QString status_in;
    QString release_code;
    QString email_id;
    QString user_id;
    QString school_code;
    QString pc_type;
    QString device_ip;
    QString insert_dt;
    QString file_upload_starttime;
    QString update_dt;
    QString file_upload_endtime;
    QString isIconnected;
    // Not null once a failure of the job was told as the user's to act on: only the user's
    // Retry sends it again.
    QString waits_for_user;
    // Which file of its path the job was registered from (inode, modification time, size): a
    // new print may later come under a completed job's spool name.
    QString spool_identity;
};
