#pragma once

// What an upload tells its caller while it runs, on the uploading thread: the percentage done
// whenever it changes, and, between pieces of the transfer, the question whether to stop.
// Setting abort to true ends the transfer, which then fails as aborted.
class SftpProgressHandler {
public:
    virtual ~SftpProgressHandler() = default;
    virtual void PercentDone(int percent, bool* abort) = 0;
    virtual void AbortCheck(bool* abort) = 0;
};
