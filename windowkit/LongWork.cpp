#include "LongWork.h"

namespace kestrel {

namespace {

class NoDialog final : public WorkSteps
{
public:
    void phase(const QString &, qint64) override {}
    void step(qint64) override {}
    bool cancelled() const override { return false; }
};

} // namespace

WorkEnd runLongWork(QWidget &, const QString &, const std::function<void(WorkSteps &)> &work)
{
    NoDialog steps;
    try {
        work(steps);
    } catch (const WorkCancelled &) {
        return WorkEnd::Cancelled;
    }
    return WorkEnd::Done;
}

} // namespace kestrel
