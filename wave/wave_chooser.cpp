#include "wave/wave_chooser.h"

#include "wave/play_wave.h"

#include <QFileInfo>
#include <QTimer>

namespace pulsoro {

void chooseWaveFile(QWidget *parent, IWavePlayer &player, IFileDialog &dialog, IMessageBox &messageBox,
                    QString &lastFolder)
{
    // Silence first; a cancel does not bring the old wave back.
    playWave(player, QString());

    // A cancel comes back as no answer; Qt's dialog has no read-only box to
    // hide.
    OpenDialogOptions options;
    options.defaultExt = QStringLiteral("*.WAV");
    options.dialogTitle = QStringLiteral("Load WaveFile");
    options.filter = QStringLiteral("Load Wavefile (*.WAV)|*.WAV|");
    options.fileName = QString();
    options.initDir = lastFolder;

    // The sound output gets ready while the user chooses, once the dialog's
    // loop runs: its first load holds the loader's lock, which the dialog's
    // first build needs for its threads.
    QTimer ready;
    ready.setSingleShot(true);
    QObject::connect(&ready, &QTimer::timeout, [&player] { player.prepare(); });
    ready.start(0);
    const std::optional<QString> chosen = dialog.showOpen(parent, options);
    ready.stop();
    if (!chosen)
        return; // cancelled: nothing to say

    if (!fileExists(*chosen)) {
        messageBox.show(parent, QStringLiteral("File not found"), QStringLiteral("Error !"));
        return;
    }

    // Our dialog leaves the working directory alone, so the folder comes from
    // the chosen path itself. It is remembered before playback starts.
    lastFolder = QFileInfo(*chosen).absolutePath();
    playWave(player, *chosen);
}

} // namespace pulsoro
