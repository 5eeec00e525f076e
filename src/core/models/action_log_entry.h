#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// One record of the action log that the application posts: what was done to
// which document, when (UTC), with the action's details.
struct ActionLogEntry {
    QString action;
    QString document_id;
    QString timestamp;
    nlohmann::ordered_json details = nlohmann::ordered_json::object();

    // A record stamped with the current moment.
    static ActionLogEntry now(const QString& action, const QString& documentId,
                              nlohmann::ordered_json details);

    // {"action","document_id","timestamp","details"} in that order.
    nlohmann::ordered_json toJson() const;
};

// The action names.
namespace Actions {
inline constexpr const char* open = "OPEN";
inline constexpr const char* download = "DOWNLOAD";
inline constexpr const char* printSingle = "PRINT_SINGLE";
inline constexpr const char* printMultiple = "PRINT_MULTIPLE";
} // namespace Actions
