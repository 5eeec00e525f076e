/*
 * Reads members of decoded shop answers as text or as integers, and decodes answer bodies. Parser
 * errors become an AppError that carries only the byte where decoding failed.
 */
#include "json_text.h"

#include "app_error.h"

#include <QRegularExpression>

#include <limits>

namespace JsonText {

std::optional<QString> textOf(const nlohmann::ordered_json& object, const char* member) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(member);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    // dump() gives compact JSON, which covers numbers, booleans, arrays and objects alike.
    return QString::fromStdString(found->dump());
}

QString stringOr(const nlohmann::ordered_json& object, const char* member) {
    return textOf(object, member).value_or(QString());
}

std::optional<qint64> parseDecimal(const QString& text) {
    // The pattern turns away spaces, decimal points and empty text first; toLongLong then rejects
    // only values out of range, such as "9223372036854775808", which matches but leaves ok false.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<qint64> integerOf(const nlohmann::ordered_json& value) {
    // Checked first because is_number_integer is also true for unsigned values; those above
    // qint64's maximum give nothing instead of wrapping. A float such as 3.0 fits neither case and
    // gives nothing.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

nlohmann::ordered_json decodeObject(const QByteArray& body) {
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size());
    } catch (const nlohmann::json::parse_error& error) {
        throw AppError::fromLayer(
            QStringLiteral("FormatException: the answer is not valid JSON (at byte %1)").arg(error.byte));
    }
    // Arrays and scalars decode without error but are refused here.
    if (!json.is_object())
        throw AppError::fromLayer(QStringLiteral("FormatException: the answer is not a JSON object"));
    return json;
}

} // namespace JsonText
