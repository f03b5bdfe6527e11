#pragma once
// Work steps that record what long work reports ("PHASE of TOTAL" for each phase, every step) and
// ask it to stop once a step reaches `stopAt`.

#include "savefile/WorkSteps.h"

#include <QString>
#include <QStringList>
#include <limits>
#include <vector>

namespace kestrel::support {

class RecordedSteps : public WorkSteps
{
public:
    explicit RecordedSteps(qint64 stopAt = std::numeric_limits<qint64>::max()) : m_stopAt(stopAt) {}
    void phase(const QString &text, qint64 total) override { phases << QStringLiteral("%1 of %2").arg(text).arg(total); }
    void step(qint64 done) override
    {
        steps.push_back(done);
        m_stop = m_stop || done >= m_stopAt;
    }
    bool cancelled() const override { return m_stop; }

    QStringList phases;
    std::vector<qint64> steps;

private:
    qint64 m_stopAt;
    bool m_stop = false;
};

} // namespace kestrel::support
