#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Where and how to download one document: the answer of the details request.
struct DocumentDetails {
    QString id;
    QString download_url;
    std::optional<QDateTime> valid_until;
    QString file_name;
    qint64 size_bytes = 0;
    QString mime_type;

    static DocumentDetails fromJson(const nlohmann::ordered_json& json);
    // The same members in the same order; valid_until as an ISO-8601 UTC
    // string with milliseconds, or null when absent.
    nlohmann::ordered_json toJson() const;

    bool operator==(const DocumentDetails&) const = default;
};

// A non-empty ISO-8601 date-time ("2025-12-31T23:59:59Z", with or without
// fractions and offset; without an offset it is local time); nothing otherwise.
std::optional<QDateTime> parseIsoDateTime(const QString& text);
