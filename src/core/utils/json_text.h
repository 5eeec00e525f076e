#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// How the records read loosely typed JSON members from the shop.
namespace JsonText {

// The text form of a value: a string as it stands, a number in decimal (42,
// 2048.5), true or false; arrays and objects in compact JSON. Nothing for a
// missing member or null.
std::optional<QString> textOf(const nlohmann::ordered_json& object, const char* member);

// The member's text form, or "" when it is missing or null.
QString stringOr(const nlohmann::ordered_json& object, const char* member);

// Decodes an answer that must be a JSON object. Throws AppError with the
// position of the fault only: the decoder's own message quotes what it read,
// which may be part of the body.
nlohmann::ordered_json decodeObject(const QByteArray& body);

// An optional sign followed by decimal digits only, within 64 bits.
std::optional<qint64> parseDecimal(const QString& text);

// A JSON integer that fits in 64 bits, as it stands.
std::optional<qint64> integerOf(const nlohmann::ordered_json& value);

} // namespace JsonText
