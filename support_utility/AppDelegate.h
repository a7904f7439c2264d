#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;
class UtilityWindow;

// The utility's application delegate: shows whether the client's files are in place and how
// it was installed, and runs the collection and removal scripts from its own bundle after the
// administrator prompt.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Takes its outlets from the window (which it does not own).
    explicit AppDelegate(UtilityWindow* window, QObject* parent = nullptr);

    void applicationDidFinishLaunching();
    void checkFileStatus();
    void checkPlistFile();
    void checkPermissionOfTheFile(const QString& path);

    void refreshAction();
    void collectLogFiles();
    void removeOldAppAction();

    // Drafts the support mail; whether a mail program took it.
    bool sendMailWithLog();
    void authToRemove();
    void reloadTheApp();

    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    void applicationWillTerminate() {}

    // The checked paths and their indicators, in matching order.
    const QStringList& paths() const { return paths_; }
    const QList<QPointer<QLabel>>& indicators() const { return indicators_; }

    // The draft of the last support mail (null when none was written).
    QString lastDraftPath() const { return lastDraftPath_; }

    // How long a script may run before it is stopped (the user default "scriptTimeoutSeconds",
    // 600 s); tests shorten it.
    static void setScriptTimeoutForTesting(int milliseconds);

    QPointer<QLabel> quorLogIndicatorImageView;
    QPointer<QLabel> installLogIndicatorImageView;
    QPointer<QLabel> databaseIndicatorImageView;
    QPointer<QLabel> applicationIndicatorImageView;
    QPointer<QLabel> plistFileIndicatorImageView;
    QPointer<QLabel> binFileIndicatorImageView;
    QPointer<QLabel> installationTypeLabel;
    QPointer<QLabel> version_Label;
    QPointer<QWidget> window;

private:
    // The administrator prompt; logs "Authorization failed" when refused.
    bool authorize(const QString& prompt, const QString& actionLabel);
    // Runs the bundle script "<name>.sh" and answers its standard output (null when it could
    // not run).
    QString runScript(const QString& name);

    QStringList paths_;
    QList<QPointer<QLabel>> indicators_;
    QString lastDraftPath_;
};
