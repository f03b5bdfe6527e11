// libFuzzer entry: any bytes as a save file through the whole load path of `kestrel-cli players`.
#include "LoadHarness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    kestrel::fuzz::runLoadPath(bytes);
    return 0;
}
