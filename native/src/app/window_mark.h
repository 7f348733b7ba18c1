// Whether the process that holds a data folder still shows its window. Once its last window
// has gone, a process goes on for a while storing what its page sent last (the command queue's
// drain at exit), and holds the folder's locks (app/instance_lock.h) until it ends. A start in
// those seconds must neither open the store beside it nor take it for a running app: it waits
// for that process to end and then opens its own window.
//
// The mark is a flock on the file "quillmarsh.window.lock" beside the folder's lock file, held
// exclusively from the moment a process has taken the folder until its last window has gone.
// A later start that finds the folder held tests it with a shared lock, which it drops at
// once. As with the folder's locks, the system drops the mark when the process ends in
// whatever way, and the file's presence means nothing.
#pragma once

#include "app/instance_lock.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmarsh {

inline constexpr std::string_view kWindowMarkFileName = "quillmarsh.window.lock";

// Held while this process shows (or is about to show) its window on the folder.
class WindowMark {
public:
    // Takes the mark of `data_dir`; nothing when its file cannot be opened (later starts then
    // take this process for one that is finishing, and wait for it within their bound).
    static std::optional<WindowMark> take(const std::filesystem::path& data_dir);

    WindowMark(WindowMark&& other) noexcept;
    WindowMark& operator=(WindowMark&& other) noexcept;
    WindowMark(const WindowMark&) = delete;
    WindowMark& operator=(const WindowMark&) = delete;
    ~WindowMark();

private:
    explicit WindowMark(int fd) : m_fd(fd) {}
    int m_fd;
};

// Whether a process holds the window mark of `data_dir`. A mark that cannot be tested counts as
// held, so that a start in doubt hands over as it would to a running app.
bool window_shown(const std::filesystem::path& data_dir);

// Whether `attempt` found the folder held by a process whose window has gone.
bool holder_is_finishing(const InstanceLockAttempt& attempt, const std::filesystem::path& data_dir);

// For a start that found the folder held by a process that is finishing: tries the locks again
// every few milliseconds until that process has ended, for at most `limit`. Returns the last
// attempt: acquired (or failed) once the folder is free; held when a process shows its window
// on the folder again (a start that took it meanwhile), or when the limit has passed.
InstanceLockAttempt wait_for_finishing_holder(const std::filesystem::path& data_dir,
                                              std::chrono::milliseconds limit);

// What such a start says on standard error while it waits: "<product> is still storing the last
// changes of the data folder <folder>; waiting for it to end."
std::string finishing_holder_message(std::string_view product_name,
                                     const std::filesystem::path& data_dir);

} // namespace quillmarsh
