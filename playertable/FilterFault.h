#pragma once

#include "Schema.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kestrel {

// Why a filter text was refused, as data: the English message of the table and the Chinese one
// of the window are both written from it.
struct FilterFault
{
    enum class Reason {
        UnclosedString,       // 'abc
        UnclosedName,         // "abc
        EmptyName,            // ""
        NumberTooLarge,
        MalformedNumber,      // 12abc (found)
        UnexpectedCharacter,  // # (found)
        ExtraAfterCondition,  // CA > 1 PA (found)
        TooDeep,              // parentheses and not nested deeper than kMaxFilterNesting
        UnclosedParenthesis,  // (CA > 1: the '(' is at openedAt
        MissingCondition,     // CA > 1 and
        ExpectedFieldName,    // > 3 (found)
        UnknownField,         // every unknown name before the fault: see unknownFields
        MissingPattern,       // Name like abc (found)
        LikeNeedsText,        // CA like 'a': field, fieldType
        ExpectedOperator,     // CA 100: field as written, found
        MissingNumber,        // CA > - x (found)
        NumberForNonNumber,   // Name > 5: field, fieldType
        TextForNonText,       // CA = 'x': field, fieldType
        MissingValue,         // CA >= (after: ">=", found)
    };
    // What the parser wanted at the position; Nothing when no one token would do.
    enum class Expected { Nothing, FieldName, Operator, Value, Number, Pattern, ClosingParenthesis,
                          AndOrEnd, ClosingQuote, ClosingDoubleQuote, Condition };

    struct UnknownName
    {
        QString name;           // as written
        int position = 1;       // character, from 1
        QStringList closest;    // the closest field names, best first
    };

    Reason reason = Reason::UnexpectedCharacter;
    int position = 1;                  // character position of the fault, from 1
    Expected expected = Expected::Nothing;
    QString found;                     // the token found there, quoted as written; empty at the end
    QString field;                     // the field concerned (its name, or the unknown name as written)
    FieldType fieldType = FieldType::Integer;   // the type of `field` where it does not fit
    QString after;                     // the operator a value is missing after
    int openedAt = 0;                  // the '(' an UnclosedParenthesis leaves open
    std::vector<UnknownName> unknownFields;   // UnknownField: every one, in text order
};

inline constexpr int kMaxFilterNesting = 256;

// The table's English message: "Filter expression: unknown field "Agee" at position 1".
QString englishMessage(const FilterFault &fault);
// The English words for what was expected ("a field name", "')'"); empty for Nothing.
QString englishExpected(FilterFault::Expected expected);

} // namespace kestrel
