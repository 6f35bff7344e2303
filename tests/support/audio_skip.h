// Tests that need a sound server skip without one, unless the run says that
// sound must be there (PULSORO_REQUIRE_AUDIO=1, as the audio tier's command
// and the long run set it): then its absence fails them.
#pragma once

#include <cstdlib>
#include <string_view>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace pulsoro::testing {

inline bool audioRequired()
{
    const char *require = std::getenv("PULSORO_REQUIRE_AUDIO");
    return require && std::string_view(require) == "1";
}

// Whether a sound server answers on this session.
inline bool soundServerAnswers()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

} // namespace pulsoro::testing

// Ends the current test for want of sound: a skip, or a failure where sound
// is required. Used in a test body or SetUp.
#define PULSORO_SKIP_WITHOUT_AUDIO(reason)                                                                             \
    do {                                                                                                               \
        if (::pulsoro::testing::audioRequired())                                                                       \
            FAIL() << (reason);                                                                                        \
        GTEST_SKIP() << (reason);                                                                                      \
    } while (0)
