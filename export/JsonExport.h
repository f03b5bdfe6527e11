#pragma once

#include "Exporters.h"

#include <QByteArray>
#include <QStringView>
#include <functional>
#include <span>

namespace kestrel {

// JSON: an array of objects, one per record in the table's order, each keyed by field name in
// the order of `fields` (field positions). Integers and bytes are numbers, texts strings, the
// birthday a "YYYY-MM-DD" string, a null value null. Written from the columns into one buffer.
QByteArray jsonBytes(const PlayerTable &table, std::span<const int> fields);
// The same with the written fields of `options` (writtenFields); keys are the title, so
// writeTitle and bom play no part. afterRecord runs once per record, after its object is made (an
// exception from it ends the export and propagates; nothing is returned).
QByteArray jsonBytes(const PlayerTable &table, const ExportOptions &options);
// The same bytes handed to `put` in chunks as they are made, in order, afterRecord after each
// record; an error of `put` or of afterRecord ends the walk.
using JsonChunkSink = std::function<void(const char *data, qsizetype size)>;
void writeJson(const PlayerTable &table, const ExportOptions &options, const JsonChunkSink &put);

// Appends `text` as a JSON string in UTF-8: quotes, backslashes and control characters escaped,
// a lone surrogate written as U+FFFD (as every Unicode writer of Kestrel does).
void appendJsonString(QByteArray &out, QStringView text);

} // namespace kestrel
