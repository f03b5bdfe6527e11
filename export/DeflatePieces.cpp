/*
 * Compresses one stream as raw deflate, in pieces spread over worker threads, and hands the
 * results back in the order they were put. The first put starts the workers. Each worker claims
 * the first queued slot, compresses it outside the lock with its own Deflater, and marks it done.
 * take pops only the front slot, and only once it is done, so order is kept even when later pieces
 * finish first. One mutex guards all slot state; m_queued wakes workers and m_done wakes a waiting
 * take.
 */
#include "DeflatePieces.h"

#include "ExportError.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace kestrel {

namespace {

// One worker's compressor, made on its own thread with the first piece it takes.
class Deflater
{
public:
    explicit Deflater(int level)
    {
        // Raw deflate (no zlib wrapper), as zip wants it.
        if (deflateInit2(&m_z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw ExportError(ExportErrorKind::Write, QStringLiteral("cannot start the compression (level %1)").arg(level));
    }
    ~Deflater() { deflateEnd(&m_z); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    void run(DeflatePieces::Piece &piece)
    {
        // Pieces are made far below zlib's 32-bit counts.
        Q_ASSERT(piece.input.size < (qsizetype(1) << 30) && piece.dictionary.size <= 32768);
        // The CRC is taken over the plain input, apart from the deflate stream itself.
        piece.crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(piece.input.data()), uInt(piece.input.size)));
        // The same stream serves many pieces, so each one starts from a fresh state rather than
        // continuing the previous piece's blocks.
        if (deflateReset(&m_z) != Z_OK)
            fail();
        // The first piece has an empty dictionary and starts cold. Later pieces get
        // back-references into the preceding input, as one continuous stream would.
        if (piece.dictionary.size > 0
            && deflateSetDictionary(&m_z, reinterpret_cast<const Bytef *>(piece.dictionary.data()),
                                    uInt(piece.dictionary.size))
                   != Z_OK)
            fail();
        DeflatePieces::Buffer &out = piece.output;
        out.size = 0;
        // The bound covers the whole input; the flush's empty stored block and the final block need a few more.
        out.reserve(qsizetype(deflateBound(&m_z, uLong(piece.input.size))) + 64);
        m_z.next_in = reinterpret_cast<Bytef *>(piece.input.data());
        m_z.avail_in = uInt(piece.input.size);
        const int mode = piece.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            // After the reserve above, capacity is at least 64, so doubling always grows the
            // buffer.
            if (out.size == out.capacity)
                out.reserve(out.capacity * 2);
            m_z.next_out = reinterpret_cast<Bytef *>(out.data() + out.size);
            m_z.avail_out = uInt(out.capacity - out.size);
            const int result = deflate(&m_z, mode);
            if (result == Z_STREAM_ERROR)
                fail();
            out.size = out.capacity - qsizetype(m_z.avail_out);
            // A full output buffer under Z_SYNC_FLUSH may still hold pending bytes, so the loop
            // runs again until deflate leaves room unused.
            if (mode == Z_FINISH ? result == Z_STREAM_END : m_z.avail_out != 0)
                break;   // the final block written, or everything flushed to a byte boundary
        }
    }

private:
    [[noreturn]] static void fail() { throw ExportError(ExportErrorKind::Write, QStringLiteral("the compression failed")); }

    z_stream m_z{};
};

} // namespace

// Grows only and never shrinks. The new block is uninitialised past the copied `size` bytes.
void DeflatePieces::Buffer::reserve(qsizetype n)
{
    if (n <= capacity)
        return;
    auto grown = std::make_unique_for_overwrite<char[]>(size_t(n));
    if (size > 0)
        std::memcpy(grown.get(), bytes.get(), size_t(size));
    bytes = std::move(grown);
    capacity = n;
}

void DeflatePieces::Buffer::append(const char *data, qsizetype n)
{
    if (n <= 0)
        return;
    // Grows to at least 1.5 times the old capacity: with capacity 100 and size 90, appending 20
    // reserves max(110, 150) = 150.
    if (size + n > capacity)
        reserve(std::max(size + n, capacity + capacity / 2));
    std::memcpy(bytes.get() + size, data, size_t(n));
    size += n;
}

DeflatePieces::DeflatePieces(int level, int threads) : m_level(level), m_threads(std::max(1, threads)) {}

DeflatePieces::~DeflatePieces()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the flag under the lock means no waiting worker can miss it. A worker that is
        // mid-piece finishes that piece first, then sees the flag.
        m_stop = true;
    }
    m_queued.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

void DeflatePieces::put(std::unique_ptr<Piece> piece)
{
    {
        std::lock_guard lock(m_mutex);
        m_slots.push_back(Slot{std::move(piece), State::Queued, {}});
    }
    // The workers are started lazily, on the thread making the first put.
    if (m_workers.empty()) {
        m_workers.reserve(size_t(m_threads));
        for (int k = 0; k < m_threads; ++k)
            m_workers.emplace_back([this] { work(); });
    }
    m_queued.notify_one();
}

std::unique_ptr<DeflatePieces::Piece> DeflatePieces::take(bool wait)
{
    std::unique_lock lock(m_mutex);
    if (wait)
        m_done.wait(lock, [this] { return m_slots.empty() || m_slots.front().state == State::Done; });
    if (m_slots.empty() || m_slots.front().state != State::Done)
        return nullptr;
    Slot slot = std::move(m_slots.front());
    m_slots.pop_front();
    lock.unlock();
    // The error is rethrown after the lock is released, so that other threads are not blocked.
    if (slot.error)
        std::rethrow_exception(slot.error);
    return std::move(slot.piece);
}

qsizetype DeflatePieces::inFlight() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_slots.size());
}

void DeflatePieces::work()
{
    std::unique_ptr<Deflater> deflater;
    std::unique_lock lock(m_mutex);
    for (;;) {
        Slot *slot = nullptr;
        // Slot pointers stay valid while the lock is released. Pushing at the back or popping at
        // the front of a deque keeps references to other elements, and take never pops a slot that
        // is not done.
        m_queued.wait(lock, [&] {
            if (m_stop)
                return true;
            auto queued = std::find_if(m_slots.begin(), m_slots.end(), [](const Slot &s) { return s.state == State::Queued; });
            slot = queued == m_slots.end() ? nullptr : &*queued;
            return slot != nullptr;
        });
        if (m_stop)
            return;
        slot->state = State::Running;
        lock.unlock();
        try {
            if (!deflater)
                deflater = std::make_unique<Deflater>(m_level);
            deflater->run(*slot->piece);
        } catch (...) {
            // A failed piece is still marked done, so that take reaches it in order and throws its
            // error.
            slot->error = std::current_exception();
        }
        lock.lock();
        slot->state = State::Done;
        m_done.notify_all();
    }
}

} // namespace kestrel
