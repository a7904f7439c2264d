// quor-support-copy store|settings SOURCE TARGET: the copy of the job store or of the archived
// settings that goes to support (SupportCopies), for the support utility's "SendLog.sh". Exit
// status 0 when the copy is made; otherwise 1 and the reason on standard error.
#include "platform/mail/SupportCopies.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4 ||
        (args[1] != QLatin1String("store") && args[1] != QLatin1String("settings"))) {
        std::fputs("usage: quor-support-copy store|settings SOURCE TARGET\n", stderr);
        return 2;
    }
    QString why;
    const bool made = args[1] == QLatin1String("store")
                          ? SupportCopies::storeCopy(args[2], args[3], &why)
                          : SupportCopies::settingsCopy(args[2], args[3], &why);
    if (!made) {
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
