#pragma once

#include <QString>

#include <exception>

// Logs an exception nobody caught, with the call stack, into the client's log.
void HandleExceptions(const std::exception_ptr& exception);

// The calling thread's call stack, one frame a line, as the log shows it.
QString currentCallStack();

// Makes HandleExceptions run for any exception that escapes; the process then ends as C++
// requires.
void installUncaughtExceptionHandler();
