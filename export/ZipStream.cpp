/*
 * Writes a zip archive strictly forward. beginEntry puts a local header with zero or placeholder
 * sizes. write, room and wrote fill a piece buffer, and sendPiece hands it to the DeflatePieces
 * workers with the entry's previous 32 KiB as a dictionary. Finished pieces come back to be put in
 * order, and their CRCs are combined into the entry's. endEntry flushes the last piece and puts
 * the data descriptor; finish then puts one central header per entry, the zip64 records where a
 * position or size reaches 32 bits, and the end record, with m_offset giving every position.
 */
#include "ZipStream.h"

#include "ExportError.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace kestrel {

namespace {

// Room past a piece's size, so that the last bytes of a piece need not start the next one.
constexpr qsizetype kPieceSlack = 4096;
// The zip record signatures, each written little-endian by Record like every other field.
constexpr quint32 kLocalHeader = 0x04034b50, kDescriptor = 0x08074b50, kCentralHeader = 0x02014b50,
                  kEnd = 0x06054b50, kEnd64 = 0x06064b50, kLocator64 = 0x07064b50;
constexpr quint16 kFlags = 0x0008 | 0x0800;   // sizes in a data descriptor; UTF-8 names
constexpr quint16 kDeflated = 8;
constexpr quint16 kDosDate = (0 << 9) | (1 << 5) | 1;   // 1980-01-01 00:00: the same bytes every time
// A 32-bit field holding this value tells readers the real value is in a zip64 field, so a value
// equal to it counts as too large as well.
constexpr quint32 kMax32 = 0xFFFFFFFFu;

// Little-endian fields appended to a record.
class Record
{
public:
    // Takes a 32-bit value so callers can pass sizes and counts directly; only the low 16 bits are
    // kept, so a caller must check the range first.
    Record &u16(quint32 v)
    {
        m_bytes.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        return *this;
    }
    Record &u32(quint64 v)
    {
        for (int k = 0; k < 4; ++k)
            m_bytes.append(char((v >> (8 * k)) & 0xFF));
        return *this;
    }
    Record &u64(quint64 v)
    {
        for (int k = 0; k < 8; ++k)
            m_bytes.append(char((v >> (8 * k)) & 0xFF));
        return *this;
    }
    Record &bytes(const QByteArray &b)
    {
        m_bytes.append(b);
        return *this;
    }
    const QByteArray &data() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Every limit the format cannot hold ends the export as an ExportError of kind Limit.
[[noreturn]] void tooLarge(const QString &what)
{
    throw ExportError(ExportErrorKind::Limit, QStringLiteral("the workbook cannot be written: %1").arg(what));
}

} // namespace

// pieceBytes is clamped to 1..256 MiB (1 << 28), so a zero or negative size still lets write()
// make progress.
ZipStream::ZipStream(Sink sink, int level, qsizetype pieceBytes)
    : m_sink(std::move(sink)), m_level(level), m_pieceBytes(std::clamp<qsizetype>(pieceBytes, 1, qsizetype(1) << 28))
{
}

ZipStream::~ZipStream() = default;

void ZipStream::put(const char *data, qsizetype size)
{
    m_sink(data, size);
    m_offset += quint64(size);
}

// Opening an entry ends the open one first. The cap of 65,535 comes from the 16-bit entry counts
// of the end record, which finish writes without a zip64 count. The CRC starts from zlib's initial
// value and is then combined piece by piece.
void ZipStream::beginEntry(const QByteArray &name, bool large)
{
    if (m_open)
        endEntry();
    if (m_entries.size() >= 0xFFFF)
        tooLarge(QStringLiteral("more than 65535 parts"));
    Entry entry;
    entry.name = name;
    entry.offset = m_offset;
    entry.large = large;
    entry.crc = quint32(crc32(0, nullptr, 0));

    Record header;
    // With the data-descriptor flag the CRC and sizes stay zero here. A large entry marks both
    // sizes 0xFFFFFFFF, needs version 45 and carries a 20-byte zip64 extra: 4 bytes of header and
    // two zero 8-byte sizes.
    header.u32(kLocalHeader).u16(large ? 45 : 20).u16(kFlags).u16(kDeflated).u16(0).u16(kDosDate);
    header.u32(0).u32(large ? kMax32 : 0).u32(large ? kMax32 : 0);
    header.u16(quint32(name.size())).u16(large ? 20 : 0).bytes(name);
    if (large)   // zip64: the real sizes are in the descriptor
        header.u16(0x0001).u16(16).u64(0).u64(0);
    put(header.data().constData(), header.data().size());

    m_entries.push_back(entry);
    m_open = true;
    // A new entry's first piece gets no dictionary, so its deflate stream never refers back into
    // another entry.
    m_history.size = 0;
    m_piece = freshPiece();
}

// Reuses a piece that was already put when one is spare, which saves allocating. A capacity of
// pieceBytes plus kPieceSlack lets room() hand out a few KiB past the piece size without sending
// the piece early.
std::unique_ptr<DeflatePieces::Piece> ZipStream::freshPiece()
{
    std::unique_ptr<DeflatePieces::Piece> piece;
    if (m_spare.empty()) {
        piece = std::make_unique<DeflatePieces::Piece>();
    } else {
        piece = std::move(m_spare.back());
        m_spare.pop_back();
    }
    piece->input.size = 0;
    piece->input.reserve(m_pieceBytes + kPieceSlack);
    piece->last = false;
    return piece;
}

void ZipStream::sendPiece(bool last)
{
    if (!m_deflate) {
        // A worker a core (at most four): the compression is most of the work, and the caller
        // making the input shares the cores with them.
        const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
        m_deflate = std::make_unique<DeflatePieces>(m_level, threads);
        // With four workers, up to 9 pieces may be in flight before sendPiece waits for the
        // oldest.
        m_inFlight = 2 * threads + 1;
    }
    DeflatePieces::Piece &piece = *m_piece;
    piece.last = last;
    Entry &entry = m_entries.back();
    // The uncompressed size is checked as each piece is sent, so an oversized entry that was not
    // opened large fails before more of it is deflated.
    entry.size += quint64(piece.input.size);
    if (!entry.large && entry.size >= kMax32)
        tooLarge(QStringLiteral("the part %1 passes 4 GiB").arg(QString::fromUtf8(entry.name)));
    // The dictionary: the entry's last 32 KiB before this piece, which the history then moves past.
    constexpr qsizetype kWindow = 32768;
    piece.dictionary.size = 0;
    piece.dictionary.append(m_history.data(), m_history.size);
    // Example: 40,000 bytes of input make the history their last 32,768. With 1,000 bytes after a
    // full history, keep = min(32768, 31768) = 31,768 old bytes slide to the front and the 1,000
    // are appended, giving 32,768 again.
    if (piece.input.size >= kWindow) {
        m_history.size = 0;
        m_history.append(piece.input.data() + piece.input.size - kWindow, kWindow);
    } else {
        const qsizetype keep = std::min(m_history.size, kWindow - piece.input.size);
        if (keep > 0)
            std::memmove(m_history.data(), m_history.data() + m_history.size - keep, size_t(keep));
        m_history.size = keep;
        m_history.append(piece.input.data(), piece.input.size);
    }
    m_deflate->put(std::move(m_piece));

    while (m_deflate->inFlight() > 0) {
        // Waits for a piece when this is the last one or when the limit in flight is passed;
        // otherwise it takes only what is ready. A null result ends the loop and leaves the rest
        // for a later call.
        std::unique_ptr<DeflatePieces::Piece> done = m_deflate->take(last || m_deflate->inFlight() > m_inFlight);
        if (!done)
            break;
        put(done->output.data(), done->output.size);
        entry.compressed += quint64(done->output.size);
        // crc32_combine appends each piece's CRC to the entry's using the piece's input length, so
        // the workers compute CRCs independently while the order of puts keeps the whole right.
        entry.crc = quint32(crc32_combine(entry.crc, done->crc, z_off_t(done->input.size)));
        m_spare.push_back(std::move(done));
    }
    if (!last)
        m_piece = freshPiece();
}

// Called when the piece lacks room for n bytes. A non-empty piece is sent first, so the n bytes
// start a fresh piece whose buffer grows if n exceeds its capacity.
void ZipStream::makeRoom(qsizetype n)
{
    if (m_piece->input.size > 0)
        sendPiece(false);
    m_piece->input.reserve(n);
}

void ZipStream::write(const char *data, qsizetype size)
{
    while (size > 0) {
        // n fills the piece up to pieceBytes, after which wrote() sends it; the max with 1 keeps
        // the loop moving if the piece is already at or past that size. Example: with 1 MiB pieces
        // holding 1,048,000 bytes and 2,000 to write, 576 go first, the piece is sent, and the
        // other 1,424 start the next piece.
        const qsizetype n = std::min(size, std::max<qsizetype>(m_pieceBytes - m_piece->input.size, 1));
        std::memcpy(room(n), data, size_t(n));
        wrote(n);
        data += n;
        size -= n;
    }
}

// Does nothing when no entry is open, so finish() can always call it.
void ZipStream::endEntry()
{
    if (!m_open)
        return;
    m_open = false;
    sendPiece(true);
    const Entry &entry = m_entries.back();
    // The compressed size is known only once the last piece is in, so its 4 GiB check is here.
    if (!entry.large && entry.compressed >= kMax32)
        tooLarge(QStringLiteral("the part %1 passes 4 GiB").arg(QString::fromUtf8(entry.name)));
    Record descriptor;
    descriptor.u32(kDescriptor).u32(entry.crc);
    if (entry.large)
        descriptor.u64(entry.compressed).u64(entry.size);
    else
        descriptor.u32(entry.compressed).u32(entry.size);
    put(descriptor.data().constData(), descriptor.data().size());
}

void ZipStream::finish()
{
    endEntry();
    const quint64 directoryAt = m_offset;
    for (const Entry &entry : m_entries) {
        // Only the values that do not fit 32 bits go to the zip64 field, in its order.
        Record extra;
        // Each field is promoted on its own, even for an entry not opened large, because earlier
        // entries can push an offset past 4 GiB.
        const bool bigSize = entry.size >= kMax32, bigCompressed = entry.compressed >= kMax32,
                   bigOffset = entry.offset >= kMax32;
        if (bigSize)
            extra.u64(entry.size);
        if (bigCompressed)
            extra.u64(entry.compressed);
        if (bigOffset)
            extra.u64(entry.offset);
        const bool zip64 = bigSize || bigCompressed || bigOffset;
        Record header;
        // Version made by is always 45; version needed is 45 only when zip64 is involved.
        header.u32(kCentralHeader).u16(45).u16(zip64 || entry.large ? 45 : 20).u16(kFlags).u16(kDeflated);
        header.u16(0).u16(kDosDate).u32(entry.crc);
        header.u32(bigCompressed ? kMax32 : entry.compressed).u32(bigSize ? kMax32 : entry.size);
        header.u16(quint32(entry.name.size())).u16(zip64 ? quint32(4 + extra.data().size()) : 0).u16(0);
        header.u16(0).u16(0).u32(0).u32(bigOffset ? kMax32 : entry.offset).bytes(entry.name);
        if (zip64)
            header.u16(0x0001).u16(quint32(extra.data().size())).bytes(extra.data());
        put(header.data().constData(), header.data().size());
    }
    const quint64 directorySize = m_offset - directoryAt;
    const quint64 count = m_entries.size();
    // The zip64 end record and its locator appear only when the directory's position or size
    // reaches 32 bits. 44 is that record's length after its first 12 bytes, and the locator names
    // disk 0 and one disk in all.
    if (directoryAt >= kMax32 || directorySize >= kMax32) {
        const quint64 end64At = m_offset;
        Record end64;
        end64.u32(kEnd64).u64(44).u16(45).u16(45).u32(0).u32(0).u64(count).u64(count);
        end64.u64(directorySize).u64(directoryAt);
        end64.u32(kLocator64).u32(0).u64(end64At).u32(1);
        put(end64.data().constData(), end64.data().size());
    }
    Record end;
    end.u32(kEnd).u16(0).u16(0).u16(quint32(count)).u16(quint32(count));
    // A capped value becomes 0xFFFFFFFF, which sends readers to the zip64 end record.
    end.u32(std::min<quint64>(directorySize, kMax32)).u32(std::min<quint64>(directoryAt, kMax32)).u16(0);
    put(end.data().constData(), end.data().size());
}

} // namespace kestrel
