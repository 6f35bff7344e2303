#include "wave/play_wave.h"

#include <string>

#include <QByteArray>
#include <QFile>

namespace pulsoro {

void prepareWave(IMci &mci) { mci.prepare(".wav"); }

void playWave(IMci &mci, const QString &path)
{
    // Asked before anything is stopped, so the answer is about the file as it
    // is now, not after the device let go of it.
    const bool exists = fileExists(path);

    // Results are ignored (stopping and closing fail whenever nothing is
    // open), so the commands are only queued: nothing here waits for the
    // sound output or the file.
    mci.post("Stop wave");
    mci.post("close wave");
    if (!exists)
        return;

    // The path goes in as the bytes the file system knows it by, unquoted;
    // the interpreter reads the alias from the end of the command.
    std::string open = "open ";
    open += QFile::encodeName(path).toStdString();
    open += " alias wave";
    mci.post(open);
    mci.post("play wave");
}

} // namespace pulsoro
