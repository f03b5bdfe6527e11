#pragma once

#include <QString>
#include <QtGlobal>

// How far long work has come, and whether whoever waits for it still wants it. The core's long
// work (a load, an export, the progress of two saves, the clubs table, a similarity search, the
// history across saves) takes an optional WorkSteps*: null costs nothing. The window's progress
// dialog and the command line's terminal line are its two implementations.
namespace kestrel {

// Thrown by long work whose WorkSteps said stop. Whoever started the work catches it and leaves
// everything as it was before the work began (the door removes a file it had begun).
struct WorkCancelled
{
};

class WorkSteps
{
public:
    virtual ~WorkSteps() = default;
    // A new phase ("读取存档", "写入文件"...) of `total` steps (0: not counted).
    virtual void phase(const QString &text, qint64 total = 0) = 0;
    // `done` steps of the current phase are done. Cheap: work may call it for every record.
    virtual void step(qint64 done) = 0;
    // True once the user asked to stop; the work then throws WorkCancelled at a point where
    // nothing is half-changed.
    virtual bool cancelled() const = 0;

    // step(done), then WorkCancelled when the user asked to stop.
    void stepOrStop(qint64 done)
    {
        step(done);
        if (cancelled())
            throw WorkCancelled{};
    }
};

} // namespace kestrel
