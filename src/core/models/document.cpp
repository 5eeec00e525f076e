/*
 * Converts a Document to and from the shop's JSON, reading each member leniently through the
 * JsonText helpers.
 */
#include "document.h"

#include "utils/json_text.h"

namespace {

// A JSON integer as it stands; anything else through its text form, 0 when
// that is not a decimal integer.
qint64 sizeFrom(const nlohmann::ordered_json& json) {
    // Only an object has members to look up; any other value goes straight to the text fallback
    // below.
    if (json.is_object()) {
        const auto found = json.find("size_bytes");
        if (found != json.end()) {
            if (const auto integer = JsonText::integerOf(*found))
                return *integer;
        }
    }
    // Reached when size_bytes is not an integer: the string "2048" gives 2048, while a missing
    // member or text such as "12kB" gives 0.
    const QString text = JsonText::textOf(json, "size_bytes").value_or(QStringLiteral("0"));
    return JsonText::parseDecimal(text).value_or(0);
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

Document Document::fromJson(const nlohmann::ordered_json& json) {
    using JsonText::stringOr;
    Document document;
    document.id = stringOr(json, "id");
    document.title = stringOr(json, "title");
    document.created_at = stringOr(json, "created_at");
    document.updated_at = stringOr(json, "updated_at");
    document.size_bytes = sizeFrom(json);
    document.description = stringOr(json, "description");
    document.image_url = stringOr(json, "image_url");
    return document;
}

nlohmann::ordered_json Document::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = utf8(id);
    json["title"] = utf8(title);
    json["created_at"] = utf8(created_at);
    json["updated_at"] = utf8(updated_at);
    json["size_bytes"] = size_bytes;
    json["description"] = utf8(description);
    json["image_url"] = utf8(image_url);
    return json;
}
