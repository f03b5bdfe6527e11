#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <vector>

typedef struct z_stream_s z_stream;

namespace kestrel {

// A zip archive written front to back as its entries are made, to a sink that is never asked to
// seek (a pipe works): each entry's sizes and CRC follow its data in a data descriptor, and the
// central directory comes last. Entries are deflated (zlib); names are UTF-8. An entry that may
// grow past 4 GiB must be opened as large (zip64 sizes); an entry that passes 4 GiB without it, or
// more than 65,535 entries, throws ExportError (Limit). Every byte goes through `sink`, whose
// errors (ExportError) pass through unchanged.
class ZipStream
{
public:
    using Sink = std::function<void(const char *data, qsizetype size)>;
    // `level`: zlib's compression level (1 is the fastest).
    explicit ZipStream(Sink sink, int level = 1);
    ~ZipStream();
    ZipStream(const ZipStream &) = delete;
    ZipStream &operator=(const ZipStream &) = delete;

    void beginEntry(const QByteArray &name, bool large = false);
    void write(const char *data, qsizetype size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    void endEntry();
    // Ends the open entry, if any, and writes the central directory.
    void finish();

private:
    struct Entry
    {
        QByteArray name;
        quint64 offset = 0;
        quint64 compressed = 0;
        quint64 size = 0;
        quint32 crc = 0;
        bool large = false;
    };
    void put(const char *data, qsizetype size);
    void deflateInput(const char *data, qsizetype size, int flush);

    Sink m_sink;
    z_stream *m_z = nullptr;
    int m_level;
    quint64 m_offset = 0;   // bytes put so far
    std::vector<Entry> m_entries;
    bool m_open = false;
    QByteArray m_out;       // deflate's output buffer
};

} // namespace kestrel
