/*
 * Builds action log records stamped with the current UTC time and turns them into JSON with a
 * fixed member order.
 */
#include "action_log_entry.h"

#include "utils/utc_timestamp.h"

ActionLogEntry ActionLogEntry::now(const QString& action, const QString& documentId,
                                   nlohmann::ordered_json details) {
    ActionLogEntry entry;
    entry.action = action;
    entry.document_id = documentId;
    entry.timestamp = currentUtcTimestamp();
    // A null details value, such as a default-constructed json, becomes {}, so the record carries
    // an object.
    entry.details = details.is_null() ? nlohmann::ordered_json::object() : std::move(details);
    return entry;
}

nlohmann::ordered_json ActionLogEntry::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["action"] = action.toStdString();
    json["document_id"] = document_id.toStdString();
    json["timestamp"] = timestamp.toStdString();
    json["details"] = details;
    return json;
}
