#include "platform/paint_thread.h"

#include <QThreadPool>

namespace pulsoro {

void keepOnePaintThread()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    pool->start([] {}); // the thread starts now, and stays
}

} // namespace pulsoro
