// The wave player on the system's sound output. Every call returns at once:
// it is queued for the sound thread, which does them in order, one after
// another. Whatever fails says so in one line on stderr (the file and why,
// or that there is no sound output and why) and keeps no later step from
// running. sound/README.md follows one play and the quit through it.
//
// The sound thread starts at the first open or prepare, and loads the sound
// output from its module then (libpulse, libsndfile and its codecs are not
// loaded at start-up). A thread the system refuses is said once, and asked
// for again at the next open.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/services.h"
#include "sound/bounds.h"

namespace pulsoro::sound {

struct Request;
class Requests;

// Where the module lies: beside the program, as installed (lib/pulsoro below
// the prefix that holds bin/, or lib/<arch>/pulsoro for Debian).
std::string defaultModulePath();

class Player : public IWavePlayer {
public:
    explicit Player(std::string modulePath = defaultModulePath());
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;
    ~Player() override; // shuts down

    void stop() override;
    void close() override;
    void open(const QString &path) override;
    void play() override;
    void prepare() override;

    // Ends the sound thread: it closes the stream, the file and the
    // connection and opens nothing more. Waits at most bound; false when the
    // thread did not end by then (it is left to the end of the process).
    // Later calls do nothing.
    bool shutdown(std::chrono::milliseconds bound = bounds::kQuit);

private:
    void request(Request &&request, bool startsThread);

    std::string modulePath_;
    std::shared_ptr<Requests> requests_;
    std::thread thread_;
    bool shutDown_ = false;
    bool saidNoThread_ = false;
};

} // namespace pulsoro::sound
