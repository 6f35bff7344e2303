// The right press on the tap button: choose a wave file and play it.
#pragma once

#include <QString>

#include "platform/services.h"

class QWidget;

namespace pulsoro {

// Runs the chooser once: stop the wave, ask for a file in lastFolder, report a
// name that names nothing, remember the folder and play the file.
void chooseWaveFile(QWidget *parent, IWavePlayer &player, IFileDialog &dialog, IMessageBox &messageBox,
                    QString &lastFolder);

} // namespace pulsoro
