/*
 * Keeps one process-wide factory behind a mutex: setFactory replaces it, and create copies it
 * under the lock and then calls the copy outside the lock, answering null while no factory is set.
 */
#include "client/pipeline/upload/UploadStep.h"

#include <mutex>

namespace {
std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}
UploadStep::Factory& factorySlot() {
    static UploadStep::Factory factory;
    return factory;
}
} // namespace

std::shared_ptr<UploadStep> UploadStep::create() {
    UploadStep::Factory factory;
    {
        std::lock_guard lock(factoryMutex());
        factory = factorySlot();
    }
    return factory ? factory() : nullptr;
}

void UploadStep::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex());
    factorySlot() = std::move(factory);
}
