/*
 * Installs a terminate handler that writes an escaped exception's type, message and the call stack
 * into the client's log before the process aborts. describe recovers the type by rethrowing the
 * exception_ptr. A std::exception gives its demangled type and what(); anything else gives the
 * type the C++ ABI reports. currentCallStack renders the frames from backtrace.
 */
#include "client/app/UncaughtExceptionHandler.h"

#include "platform/foundation/Logger.h"

#include <QStringList>

#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <memory>
#include <typeinfo>

namespace {

// __cxa_demangle returns a malloc'd buffer, so free releases it; on a nonzero status or null
// result the raw mangled name is shown.
QString demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> result(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && result ? result.get() : name);
}

QString describe(const std::exception_ptr& exception) {
    if (!exception) {
        return QStringLiteral("(no exception)");
    }
    // Rethrowing is the only way to reach the exception's type and message, through the catch
    // clauses below.
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return QStringLiteral("%1: %2").arg(demangled(typeid(e).name()),
                                            QString::fromUtf8(e.what()));
    } catch (...) {
        // Inside catch(...) the ABI still knows the thrown type, for example int for a thrown int,
        // though no clause names it.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type != nullptr ? demangled(type->name()) : QStringLiteral("unknown exception");
    }
}

} // namespace

QString currentCallStack() {
    void* frames[128];
    // At most 128 frames are taken; a deeper stack loses its outermost frames.
    const int count = ::backtrace(frames, 128);
    // One free releases the whole result, both the array and its strings; if the call fails, every
    // frame shows "?".
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count),
                                                         &std::free);
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines.append(QStringLiteral("    %1").arg(symbols ? QString::fromUtf8(symbols.get()[i])
                                                          : QStringLiteral("?")));
    }
    return QStringLiteral("(\n%1\n)").arg(lines.join(QStringLiteral(",\n")));
}

void HandleExceptions(const std::exception_ptr& exception) {
    Logger::log(QStringLiteral("ViewNavigation:: HandleExceptions: starts"));
    Logger::log(
        QStringLiteral("ViewNavigation:: HandleExceptions: The app has encountered an unhandled "
                       "exception: %1")
            .arg(describe(exception)));
    Logger::log(QStringLiteral("ViewNavigation:: HandleExceptions: Stack Trace : %1")
                    .arg(currentCallStack()));
    Logger::log(QStringLiteral("ViewNavigation:: HandleExceptions: ends"));
}

void installUncaughtExceptionHandler() {
    // Inside a terminate handler current_exception is the exception that caused it, or null when
    // terminate came without one ("(no exception)"); abort follows because the handler must not
    // return.
    std::set_terminate([] {
        HandleExceptions(std::current_exception());
        std::abort();
    });
}
