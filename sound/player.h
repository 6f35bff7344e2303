// The wave player on the system's sound output. Every call returns at once:
// it is queued for the sound thread, which does them in order, one after
// another. Each outcome (played out, could not play and why, no sound output
// and why, stopped early and why, the quit) goes to the player's listeners
// (sound/outcome.h); a step that fails keeps no later step from running.
// sound/README.md follows one play and the quit through it.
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
#include <vector>

#include "platform/services.h"
#include "sound/bounds.h"
#include "sound/outcome.h"

namespace pulsoro::sound {

class RequestQueue;

// Where the module lies: in the helpers' folder installed beside the program
// (platform/helper_place.h). Empty when that is unknown.
std::string defaultModulePath();

class Player : public IWavePlayer {
public:
    // Says each outcome on stderr.
    Player();
    // listeners: each outcome goes to every one, in order.
    explicit Player(std::vector<OutcomeListener> listeners, std::string modulePath = defaultModulePath());
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;
    ~Player() override; // shuts down

    void stop() override;
    void close() override;
    void open(const QString &path) override;
    void play() override;
    void prepare() override;

    // Ends the sound thread: it ends the stream, lets go of the file, drops
    // the connection and opens nothing more. Waits at most bound; false when
    // the thread did not end by then (it is left to the end of the process).
    // Reported as a Quit outcome. Later calls do nothing.
    bool shutdown(std::chrono::milliseconds bound = bounds::kQuit);

private:
    void request(int step, std::string path, bool startsThread);

    std::string modulePath_;
    std::shared_ptr<RequestQueue> requests_;
    std::thread thread_;
    bool shutDown_ = false;
    bool saidNoThread_ = false;
};

} // namespace pulsoro::sound
