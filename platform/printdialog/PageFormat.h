#pragma once

#include <QString>

// The dialog's page format: the paper the queue's PPD has marked and its size in points.
struct PageFormat {
    QString paperName;
    double widthPoints = 0.0;
    double heightPoints = 0.0;
};
