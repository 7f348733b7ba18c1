// One window per data folder, across processes. The process that holds a data folder's lock
// (app/instance_lock.h) answers on the session bus as a GApplication whose identifier is keyed
// to the folder, so processes on different folders never meet there. A later start on the same
// folder asks it to present its window and ends; when the holder cannot be reached (no session
// bus, or it does not answer in time), the later start tells the user that the app is already
// running with that folder. Either way the later start never opens the store.
#pragma once

#include "app/app_context.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmarsh::shell {

class App;

// "<identifier>.f<the first 16 hex digits of the SHA-256 of the folder's resolved path>".
std::string instance_application_id(std::string_view identifier,
                                    const std::filesystem::path& data_dir);

// For the holder of the folder's lock: takes the folder's identifier on the session bus. Call on
// the main thread before the main loop runs; activations are answered from the main loop.
// Without a session bus, or when the name is taken, the process is simply not reachable.
void answer_later_starts(std::string_view identifier, const std::filesystem::path& data_dir);

// From now on an activation presents window `label` of `app`; before, it presents nothing.
void present_on_activation(App& app, std::string label);

// For a start that found a lock held: presents the holder's window, or else writes `message`
// (the already-running message) to standard error and, when a display can be opened and the
// run is not automated, shows it in a dialog until the user closes it. The caller then ends the
// process with status 0.
void hand_over_to_running_instance(const AppContext& context, const std::filesystem::path& data_dir,
                                   const std::string& message, bool automation, int argc,
                                   char** argv);

// Shows `message` as a warning over window `label` of `app`, until the user closes it; the
// window stays usable meanwhile.
void warn_in_window(App& app, std::string_view label, const std::string& message);

} // namespace quillmarsh::shell
