/*
 * Converts download details to and from JSON and parses ISO-8601 date-times into QDateTime.
 * fromJson reads the text members leniently and reads valid_until and size_bytes only from an
 * object, leaving nullopt and 0 otherwise; toJson writes valid_until back in UTC.
 */
#include "document_details.h"

#include "utils/json_text.h"

#include <QTimeZone>

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // A string that does not parse, such as "2025-13-01T00:00:00", gives an invalid QDateTime and
    // so nothing.
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

namespace {

std::optional<QDateTime> validUntilFrom(const nlohmann::ordered_json& json) {
    const auto found = json.find("valid_until");
    // A number or null for valid_until counts as absent, not as an error.
    if (found == json.end() || !found->is_string())
        return std::nullopt;
    return parseIsoDateTime(QString::fromStdString(found->get<std::string>()));
}

// A JSON integer as it stands, a string of decimal digits parsed, anything else 0.
qint64 sizeFrom(const nlohmann::ordered_json& json) {
    const auto found = json.find("size_bytes");
    if (found == json.end())
        return 0;
    // A string is parsed as decimal text and anything else goes through integerOf, both with 0 as
    // the fallback.
    if (found->is_string())
        return JsonText::parseDecimal(QString::fromStdString(found->get<std::string>())).value_or(0);
    return JsonText::integerOf(*found).value_or(0);
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

DocumentDetails DocumentDetails::fromJson(const nlohmann::ordered_json& json) {
    using JsonText::stringOr;
    DocumentDetails details;
    details.id = stringOr(json, "id");
    details.download_url = stringOr(json, "download_url");
    // find is not tried on an array or a string, so such input leaves no date and size 0.
    if (json.is_object()) {
        details.valid_until = validUntilFrom(json);
        details.size_bytes = sizeFrom(json);
    }
    details.file_name = stringOr(json, "file_name");
    details.mime_type = stringOr(json, "mime_type");
    return details;
}

nlohmann::ordered_json DocumentDetails::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = utf8(id);
    json["download_url"] = utf8(download_url);
    if (valid_until)
        json["valid_until"] = utf8(valid_until->toUTC().toString(Qt::ISODateWithMs));
    else
        json["valid_until"] = nullptr;
    json["file_name"] = utf8(file_name);
    json["size_bytes"] = size_bytes;
    json["mime_type"] = utf8(mime_type);
    return json;
}
