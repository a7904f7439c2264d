#include "client/app/SettingsHealth.h"

#include "client/store/GeneralModel.h"

#include "platform/appkit/Alerts.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryFile>

namespace {

// A folder takes files when it exists or can be made, and a file can be made in it.
bool takesFiles(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return false;
    }
    QTemporaryFile probe(folder + QStringLiteral("/.quor-write-check-XXXXXX"));
    return probe.open();
}

} // namespace

QList<SettingsHealth::Problem> SettingsHealth::check() {
    ScopedTrace trace("SettingsHealth", "check");
    QList<Problem> found;
    // The client's folder (log, preferences, settings copy), the job store's folder and the
    // user defaults' folder.
    QStringList folders{Folders::clientFolder(), Folders::applicationSupport(),
                        Folders::configHome()};
    folders.removeDuplicates();
    for (const QString& folder : folders) {
        if (!takesFiles(folder)) {
            found.append({QStringLiteral("Quor cannot save its settings"),
                          QStringLiteral("The folder %1 cannot be written to, so Quor will not "
                                         "remember your settings or your print jobs. Make sure "
                                         "your home folder is yours and has free space, then "
                                         "start Quor again.")
                              .arg(QDir::toNativeSeparators(folder))});
        }
    }
    for (const GeneralModel::SetAside& damaged : GeneralModel::takeFilesSetAside()) {
        found.append({QStringLiteral("Quor's settings were damaged"),
                      QStringLiteral("The settings file %1 could not be read. Quor kept it as %2 "
                                     "and uses its default settings; set Quor up again if it "
                                     "asks you to.")
                          .arg(QDir::toNativeSeparators(damaged.file),
                               QDir::toNativeSeparators(damaged.aside))});
    }
    return found;
}

void SettingsHealth::reportAtStart() {
    ScopedTrace trace("SettingsHealth", "reportAtStart");
    const QList<Problem> problems = check();
    if (problems.isEmpty()) {
        return;
    }
    QStringList details;
    for (const Problem& problem : problems) {
        trace.log(QStringLiteral("%1: %2").arg(problem.message, problem.informative));
        details.append(problem.informative);
    }
    // One alert, however many problems: the first names the matter, all say what they mean.
    Alerts::post(Alert::acknowledgement(problems.constFirst().message,
                                        details.join(QStringLiteral("\n\n"))));
}
