#pragma once

#include <QString>

// The printer object of the dialog: which queue on which print server the panels work for.
// The printer id is the queue name; without a queue (a PPD file opened alone) it is empty.
struct QueuePrinter {
    QString printerId;
    QString server;
};
