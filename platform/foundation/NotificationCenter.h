/*
 * Declares the name-keyed observer registry and the scoped handle that unregisters from it. Ids
 * come from a counter that starts at 1, so 0 marks a NotificationObserver that holds no
 * registration.
 */
#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// Named notifications delivered synchronously on the posting thread: post() returns after
// every observer of the name has run.
class NotificationCenter {
public:
    using Handler = std::function<void(const QString& name, const QVariantMap& userInfo)>;
    using ObserverId = std::uint64_t;

    // One process-wide center, created on first use.
    static NotificationCenter& defaultCenter();

    ObserverId addObserver(const QString& name, Handler handler);
    void removeObserver(ObserverId id);

    void post(const QString& name, const QVariantMap& userInfo = {});

    bool hasObservers(const QString& name) const;
    QStringList observedNames() const;

private:
    struct Entry {
        ObserverId id;
        QString name;
        // Shared, so a handler can outlive its entry while post() is still calling it.
        std::shared_ptr<Handler> handler;
    };

    // Mutable, so that the const queries can lock it.
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    ObserverId nextId_ = 1;
};

// Removes its observer when it goes out of scope.
class NotificationObserver {
public:
    // Has no center, so it removes nothing on destruction.
    NotificationObserver() = default;
    NotificationObserver(const QString& name, NotificationCenter::Handler handler,
                         NotificationCenter& center = NotificationCenter::defaultCenter());
    ~NotificationObserver();
    NotificationObserver(NotificationObserver&& other) noexcept;
    NotificationObserver& operator=(NotificationObserver&& other) noexcept;
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::ObserverId id_ = 0;
};
