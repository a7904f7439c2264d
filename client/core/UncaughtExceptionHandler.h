#pragma once

#include <exception>

// Logs an exception nobody caught, with the call stack, into the client's log.
void HandleExceptions(const std::exception_ptr& exception);

// Makes HandleExceptions run for any exception that escapes; the process then ends as C++
// requires.
void installUncaughtExceptionHandler();
