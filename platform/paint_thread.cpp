#include "platform/paint_thread.h"

#include <QThreadPool>
#include <QVersionNumber>
#include <QtGlobal>

namespace pulsoro {

void paintWithoutNewThreads()
{
    if (QVersionNumber::fromString(QLatin1String(qVersion())) >= QVersionNumber(6, 8)) {
        // Qt 6.8 paints on a pool of QtGui's own; QT_NO_GUI_THREADPOOL, read at its first use, has every piece painted
        // on the calling thread.
        if (!qEnvironmentVariableIsSet("QT_NO_GUI_THREADPOOL"))
            qputenv("QT_NO_GUI_THREADPOOL", "1");
        return;
    }
    // Qt 6.4 paints on the global pool: it gets its one thread now, while threads can be had, keeps it and never asks
    // for another.
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    pool->start([] {});
}

} // namespace pulsoro
