#pragma once

// The print system ends the filters of a cancelled or stopped job with SIGTERM. The filter then
// stops reading the document and still closes the printer stream with its trailer, so the
// printer (whose connection may outlive the filter) never holds a job that is left open.
class JobCancel {
public:
    // Catches SIGTERM. Blocking reads and writes are interrupted rather than restarted, so the
    // document copy sees the request at once.
    static void install();
    // True once SIGTERM arrived.
    static bool requested();
};
