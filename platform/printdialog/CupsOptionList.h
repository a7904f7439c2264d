/*
 * Owns a libcups option array and its count, and frees them once when destroyed; copying is
 * deleted because two copies would both free the same array.
 */
#pragma once

#include <QString>
#include <cups/cups.h>

// Owns a cups option list.
class CupsOptionList {
public:
    CupsOptionList() = default;
    ~CupsOptionList() { cupsFreeOptions(count_, options_); }
    CupsOptionList(const CupsOptionList&) = delete;
    CupsOptionList& operator=(const CupsOptionList&) = delete;

    // cupsAddOption may reallocate the array and returns the new count; a name already in the list
    // gets its value replaced instead of a second entry.
    void add(const QString& name, const QString& value) {
        count_ =
            cupsAddOption(name.toUtf8().constData(), value.toUtf8().constData(), count_, &options_);
    }
    int count() const { return count_; }
    cups_option_t* options() const { return options_; }

private:
    int count_ = 0;
    cups_option_t* options_ = nullptr;
};
