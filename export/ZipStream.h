#pragma once

#include "DeflatePieces.h"

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace kestrel {

// A zip archive written front to back as its entries are made, to a sink that is never asked to
// seek (a pipe works): each entry's sizes and CRC follow its data in a data descriptor, and the
// central directory comes last. Entries are deflated (zlib); names are UTF-8. An entry that may
// grow past 4 GiB must be opened as large (zip64 sizes); an entry that passes 4 GiB without it, or
// more than 65,535 entries, throws ExportError (Limit). Every byte goes through `sink`, on the
// calling thread and in order, whose errors (ExportError) pass through unchanged.
// An entry is deflated in pieces on worker threads (DeflatePieces) while the caller makes the
// next ones; at most a few pieces are in flight, write() waiting for the oldest beyond that.
// Destroyed unfinished (an exception), the workers stop and nothing more reaches the sink.
class ZipStream
{
public:
    using Sink = std::function<void(const char *data, qsizetype size)>;
    static constexpr qsizetype kPieceBytes = qsizetype(1) << 20;
    // `level`: zlib's compression level (1 is the fastest); `pieceBytes`: the input of one
    // piece (the tests make it small: the stream is the same deflate stream either way).
    explicit ZipStream(Sink sink, int level = 1, qsizetype pieceBytes = kPieceBytes);
    ~ZipStream();
    ZipStream(const ZipStream &) = delete;
    ZipStream &operator=(const ZipStream &) = delete;

    void beginEntry(const QByteArray &name, bool large = false);
    void write(const char *data, qsizetype size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    // Room for at least n more bytes of the open entry, to be written in place; wrote() then
    // says how many of them were used (no other call in between).
    char *room(qsizetype n)
    {
        DeflatePieces::Buffer &input = m_piece->input;
        if (input.size + n > input.capacity)
            makeRoom(n);
        return input.data() + input.size;
    }
    void wrote(qsizetype n)
    {
        m_piece->input.size += n;
        if (m_piece->input.size >= m_pieceBytes)
            sendPiece(false);
    }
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
    // Hands the piece being filled to the workers, then puts the deflated pieces that are ready
    // (all of them, waiting, when `last`; the oldest ones beyond the limit in flight).
    void sendPiece(bool last);
    std::unique_ptr<DeflatePieces::Piece> freshPiece();
    void makeRoom(qsizetype n);

    Sink m_sink;
    int m_level;
    qsizetype m_pieceBytes;
    qsizetype m_inFlight = 0;   // pieces in flight beyond which write() waits
    quint64 m_offset = 0;   // bytes put so far
    std::vector<Entry> m_entries;
    bool m_open = false;
    std::unique_ptr<DeflatePieces::Piece> m_piece;                // being filled
    DeflatePieces::Buffer m_history;                              // the entry's last 32 KiB before m_piece
    std::vector<std::unique_ptr<DeflatePieces::Piece>> m_spare;   // put, and ready to be filled again
    std::unique_ptr<DeflatePieces> m_deflate;                     // the workers; declared last, stopped first
};

} // namespace kestrel
