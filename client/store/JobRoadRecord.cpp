/*
 * Turns each road step into the upper-case name kept in the job store and back, by a linear scan
 * of the one seven-entry table that serves both directions.
 */
#include "client/store/JobRoadRecord.h"

#include <array>
#include <utility>

namespace {

using Step = JobRoadRecord::Step;

const std::array<std::pair<Step, const char*>, 7> kNames{{
    {Step::None, "NONE"},
    {Step::IdIssued, "ID_ISSUED"},
    {Step::Compressed, "COMPRESSED"},
    {Step::Uploaded, "UPLOADED"},
    {Step::PrintServerRegistered, "PRINT_SERVER_REGISTERED"},
    {Step::RegistrationSent, "REGISTRATION_SENT"},
    {Step::Registered, "REGISTERED"},
}};

} // namespace

QString JobRoadRecord::stepName(Step step) {
    for (const auto& [value, name] : kNames) {
        if (value == step) {
            return QString::fromLatin1(name);
        }
    }
    // Reached only by a Step value missing from kNames, and all seven enumerators are listed
    // there.
    return QStringLiteral("NONE");
}

JobRoadRecord::Step JobRoadRecord::stepNamed(const QString& name) {
    for (const auto& [value, text] : kNames) {
        if (name == QLatin1String(text)) {
            return value;
        }
    }
    // Matching is exact and case-sensitive: "uploaded" or an empty text gives None.
    return Step::None;
}
