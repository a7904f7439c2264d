#pragma once

#include <QString>

#include <cstdint>

// One user name that signed in on this computer, with the local user id made for it.
struct UserDetail {
    std::int64_t _pk = 0;
    QString user_name;
    QString user_id;
    QString device_ip;
    QString insert_dt;
    QString status_in;
    QString school_code;
    QString pc_type;
};
