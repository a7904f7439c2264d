#pragma once

#include "client/app/ViewNavigation.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// Documents printed on the lab computer and the spool poll that finds them, on the test clock.
class LabPrinting {
public:
    // A document printed just now: its spool file, old enough for the poll to take it.
    static QString print(const QString& name, const QByteArray& content) {
        const QString path =
            Folders::spoolFolder(GeneralModel::userName()) + QLatin1Char('/') + name;
        EXPECT_TRUE(TestEnvironment::writeFile(path, content));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(Clock::now().addSecs(-3), QFileDevice::FileModificationTime));
        return path;
    }
    // One run of the spool poll, and what it hands to the main thread.
    static void poll(ViewNavigation& navigation) {
        navigation.startPrintJob();
        QCoreApplication::processEvents();
    }
};
