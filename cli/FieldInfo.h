#pragma once

#include <QString>

namespace kestrel::cli {

// What one of the 70 fields means to a reader: its English meaning (with the Chinese name where
// the field has one), the range of its values and where the value comes from in the save.
struct FieldInfo
{
    QString meaning;
    QString range;
    QString derivation;
};

// Field position 0..69.
FieldInfo fieldInfo(int field);

// "integer", "text", "date", "byte".
QString typeName(int field);

} // namespace kestrel::cli
