#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// One document of the customer's list, as the shop reports it. The fields are
// named after the JSON members; the stamps are kept as text, never parsed.
struct Document {
    QString id;
    QString title;
    QString created_at;
    QString updated_at;
    qint64 size_bytes = 0;
    QString description;
    QString image_url;

    // Takes each member in its text form; missing or null members give "" (and 0).
    static Document fromJson(const nlohmann::ordered_json& json);
    // The same members in the same order.
    nlohmann::ordered_json toJson() const;

    bool operator==(const Document&) const = default;
};
