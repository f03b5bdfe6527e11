#pragma once

// The table writers of every format but xlsx and JSON (XlsxExport.h, JsonExport.h), with the
// options they all take; writeTable (WriteTable.h) is the one dispatch over the formats.
#include "BiffExport.h"
#include "CsvExport.h"
#include "ExportError.h"
#include "ExportOptions.h"
