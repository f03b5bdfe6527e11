#include "Columns.h"

namespace kestrel {

ColumnData Column::view() const
{
    ColumnData d;
    d.type = type;
    d.ints = ints.data();
    d.bytes = bytes.data();
    d.chars = chars.data();
    d.offsets = offsets.data();
    d.days = days.data();
    d.nulls = nullCount > 0 ? nulls.data() : nullptr;
    return d;
}

} // namespace kestrel
