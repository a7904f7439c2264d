/*
 * Resolves resource files in the install prefix's share folder for a named deliverable; a bundle
 * can be pointed at a different folder for tests.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/Folders.h"

#include <QDir>
#include <QFileInfo>

Bundle::Bundle(QString deliverable) : deliverable_(std::move(deliverable)) {}

// One shared instance; setMainDeliverable changes it for every later lookup.
Bundle& Bundle::main() {
    static Bundle bundle(QStringLiteral("quor-duzidudi"));
    return bundle;
}

void Bundle::setMainDeliverable(const QString& deliverable) {
    main().deliverable_ = deliverable;
}

QString Bundle::resourceFolder() const {
    if (!overrideFolder_.isEmpty()) {
        return overrideFolder_;
    }
    return QDir::cleanPath(Folders::installPrefix() + QStringLiteral("/share/") + deliverable_);
}

// Example: name "icon" with type "png" checks <folder>/icon.png, while an empty type uses the name
// alone. A missing file gives a null string, not a path.
QString Bundle::pathForResource(const QString& name, const QString& type) const {
    const QString fileName = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    const QString path = resourceFolder() + QLatin1Char('/') + fileName;
    return QFileInfo::exists(path) ? path : QString();
}

void Bundle::setResourceFolderForTesting(const QString& folder) {
    overrideFolder_ = folder;
}
