#pragma once

#include <QString>

// The texts and counts that the upload and its completion derive from the job's settings
// (JobSettings), in one place so both read them alike. A quantity that does not read as a
// positive number counts as 1: the counts divide by it, and a PCL job may carry 0.
class JobSummary {
public:
    static int quantity();
    // "Black & White" for "BlackAndWhite", else the colour mode as it stands.
    static QString colourText();
    // ", Duplex" when the job is duplex and fills at least two sheets: pages x copies /
    // quantity for the upload's announcement, pages / quantity for the completion.
    static QString duplexText(bool countCopies);
    // Pages / quantity (whole sheets of one copy).
    static int sheets();
    // "Uploading": "<name>, <pages> Page(s), <colour><duplex>".
    static QString uploadingMessage();
    // "Uploaded": "<name> is ready to print - <pages> Page(s), <colour><duplex>".
    static QString readyMessage();
};
