// Checkpointer: a background thread that runs the database's checkpoint when the log has grown
// past its trigger, so that no committing caller pays for writing the image.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane {

class Checkpointer {
public:
    explicit Checkpointer(std::function<void()> run);
    // Stops the thread, waiting for a checkpoint in progress.
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Asks for one checkpoint soon; requests made meanwhile are merged into it.
    void request();

private:
    void loop();

    std::function<void()> run_;
    std::mutex mutex_;
    std::condition_variable wanted_;
    bool requested_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace korvane
