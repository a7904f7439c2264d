#pragma once

#include <QString>

// The view-command channel to the login window: set the one shared command word, then post
// "enableViews"; the application controller's dispatcher runs the branch for the word on the
// posting thread, so the command has taken effect when post() returns.
class ViewCommand {
public:
    static void post(const QString& word);
};
