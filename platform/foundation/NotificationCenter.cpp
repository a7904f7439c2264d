/*
 * Keeps a mutex-guarded list of observers in registration order. post() copies the matching
 * handlers under the lock and calls them after releasing it. NotificationObserver ties one
 * registration to a scope and removes it on destruction, or when another registration is moved in.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QStringList>

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString& name,
                                                               Handler handler) {
    std::lock_guard lock(mutex_);
    const ObserverId id = nextId_++;
    // The handler is held by shared_ptr, so the copy taken by post() stays alive if the observer
    // is removed while the handler runs.
    entries_.push_back({id, name, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
    std::lock_guard lock(mutex_);
    // An unknown id, including 0, removes nothing.
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    // Handlers run without the lock held: they may post, observe or remove in turn.
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_) {
            if (entry.name == name) {
                handlers.push_back(entry.handler);
            }
        }
    }
    // Handlers run in registration order. An observer removed during this post still receives it;
    // one added during it does not.
    for (const auto& handler : handlers) {
        (*handler)(name, userInfo);
    }
}

bool NotificationCenter::hasObservers(const QString& name) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&name](const Entry& entry) { return entry.name == name; });
}

QStringList NotificationCenter::observedNames() const {
    std::lock_guard lock(mutex_);
    QStringList names;
    for (const Entry& entry : entries_) {
        // Each name appears once, in the order it was first registered.
        if (!names.contains(entry.name)) {
            names.append(entry.name);
        }
    }
    return names;
}

NotificationObserver::NotificationObserver(const QString& name, NotificationCenter::Handler handler,
                                           NotificationCenter& center)
    : center_(&center), id_(center.addObserver(name, std::move(handler))) {}

NotificationObserver::~NotificationObserver() {
    if (center_ != nullptr) {
        center_->removeObserver(id_);
    }
}

// The moved-from observer gets a null center and id 0, so its destructor removes nothing.
NotificationObserver::NotificationObserver(NotificationObserver&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), id_(std::exchange(other.id_, 0)) {}

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& other) noexcept {
    if (this != &other) {
        // The registration held before is removed before taking over the other's.
        if (center_ != nullptr) {
            center_->removeObserver(id_);
        }
        center_ = std::exchange(other.center_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}
