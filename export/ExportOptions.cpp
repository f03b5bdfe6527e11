/*
 * Turns an ExportOptions into the list of field positions an export writes, column by column, and
 * has the table build those columns before any writer reads them. The list comes either from
 * `order`, which is checked, or from the `shown` flags. fieldsToWrite throws before buildColumns
 * is reached, so a rejected `order` builds nothing.
 */
#include "ExportOptions.h"

namespace kestrel {

namespace {
std::vector<int> fieldsToWrite(const PlayerTable &table, const ExportOptions &options);
} // namespace

std::vector<int> writtenFields(const PlayerTable &table, const ExportOptions &options)
{
    std::vector<int> fields = fieldsToWrite(table, options);
    // Every writer asks here first: the written columns are built together.
    table.buildColumns(fields);
    return fields;
}

namespace {

std::vector<int> fieldsToWrite(const PlayerTable &table, const ExportOptions &options)
{
    std::vector<int> fields;
    const int count = table.fieldCount();
    if (options.order.empty()) {
        // Stops at the shorter of the table and `shown`. For example, with 5 fields and `shown` =
        // {true, false, true}, the result is {0, 2}. Fields past the end of `shown` count as
        // hidden, and extra flags past the field count are ignored.
        for (int i = 0; i < std::min<int>(count, int(options.shown.size())); ++i)
            if (options.shown[size_t(i)])
                fields.push_back(i);
        return fields;
    }
    std::vector<bool> seen(size_t(count), false);
    for (size_t k = 0; k < options.order.size(); ++k) {
        const int f = options.order[k];
        if (f < 0 || f >= count)
            throw ExportError(ExportErrorKind::Columns,
                              QStringLiteral("column %1 of the export names field %2; the table has fields 0 to %3")
                                  .arg(k + 1)
                                  .arg(f)
                                  .arg(count - 1));
        // Error messages count columns from 1. For example, `order` = {2, 0, 2} is rejected at
        // column 3, which names field 2 a second time.
        if (seen[size_t(f)])
            throw ExportError(ExportErrorKind::Columns,
                              QStringLiteral("column %1 of the export names field %2 (%3) a second time")
                                  .arg(k + 1)
                                  .arg(f)
                                  .arg(table.field(f).name));
        seen[size_t(f)] = true;
        fields.push_back(f);
    }
    return fields;
}

} // namespace

} // namespace kestrel
